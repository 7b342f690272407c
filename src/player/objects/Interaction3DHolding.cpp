/*
 * Turns pad input into distance, scale or grab state while a model is in the hand. CheckOVRInputs
 * decides when touchingPad is set, and Move and UpdateScale do nothing without it. Both act on the
 * carrier from GetTransformToMove, so that transform must exist when they run. GetSizeObject feeds
 * GrabPositionToAccessInVR, the point where the magnet style keeps a held object, while
 * GrabDirectly takes the object at once, without a glide.
 */
#include "player/objects/Interaction3DHandler.h"

#include <algorithm>
#include <cmath>

#include "common/Config.h"
#include "common/PlayerSettings.h"
#include "devices/DeviceSettings.h"
#include "devices/GazeHelper.h"
#include "devices/GazeStatusHandler.h"
#include "devices/IGrabPointer.h"
#include "engine/anim/Animator.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/model3d/SkinnedMesh.h"
#include "engine/physics/MeshCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "player/ExperienceScript.h"
#include "player/objects/GesturesTracker.h"
#include "player/objects/GrabHandler.h"
#include "player/objects/InteractionGoGoHandler.h"
#include "player/objects/InteractionMagnetHandler.h"
#include "player/objects/Object3D.h"
#include "player/tags/TopicScript.h"

namespace player {

using engine::Quaternion;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;

// --- Holding ---

Vector3 Interaction3DHandler::GetSizeObject() {
  if (SizeObject) return *SizeObject;
  Vector3 extents;
  engine::Renderer* r = sceneObject()->GetComponent<engine::MeshRenderer>();
  if (!r) r = sceneObject()->GetComponentInChildren<engine::MeshRenderer>(true);
  if (r) extents = r->bounds().extents;
  // Without a renderer, or with empty bounds, each side is 0.57735026, which gives a magnitude of
  // 1. The result is kept in SizeObject, so a later resize does not change what this returns.
  if (!r || extents == Vector3(0, 0, 0)) extents = Vector3(0.57735026f, 0.57735026f, 0.57735026f);
  SizeObject = extents;
  return extents;
}

Vector3 Interaction3DHandler::GrabPositionToAccessInVR() {
  auto* c = GrabbingController();
  const Vector3 origin = c ? c->position() : Vector3(0, 0, 0);
  const float size = GetSizeObject().magnitude();
  // For a size of 1 this is 0.5 from the controller along the camera's forward; the branch below
  // gives 0.7 + 0.2 = 0.9 along the controller's own forward.
  if (GrabDevice::Has6Dof()) return origin + GrabDevice::CameraForward() * (0.5f * size);
  const Vector3 forward = c ? c->forward().normalized() : Vector3(0, 0, 1);
  return origin + forward * (0.7f * size + 0.2f);
}

void Interaction3DHandler::UpdateScale(float rescaleFactor) {
  if (!touchingPad) return;
  auto* pointer = controllerScript();
  const float y = pointer ? pointer->PadPosition().y : 0;
  Transform* carrier = GetTransformToMove();
  Vector3 S = carrier->localScale();
  const float largest = std::max({S.x, S.y, S.z});
  if (largest <= 0) return;
  // Dividing by the largest side makes that side change by y * rescaleFactor and keeps the
  // proportions: (1, 0.5, 0.5) with y 1 and factor 0.05 becomes (1.05, 0.525, 0.525).
  Vector3 next = S * (1 + y * rescaleFactor / largest);
  const float hi = std::max({next.x, next.y, next.z});
  const float lo = std::min({next.x, next.y, next.z});
  if (hi > 2)
    next = next * (2 / hi);
  else if (lo < 0.2f && lo > 0)
    next = next * (0.2f / lo);
  carrier->set_localScale(next);
}

void Interaction3DHandler::GrabDirectly() {
  Transform* carrier = GetTransformToMove();
  auto* c = GrabbingController();
  OriginalRotationSecondGrab = carrier->rotation();
  if (c) {
    GrabbingControllerOriginalOrientation = c->rotation();
    // The carrier's pivot jumps to the controller and the model is put back where it was seen, so
    // later turns of the carrier swing the model around the hand.
    const Vector3 modelPosition = transform().position();
    carrier->set_position(c->position());
    transform().set_position(modelPosition);
  }
  isGrabbed = true;
  isAnimating = false;
}

Vector2 Interaction3DHandler::GetThumbstickPosition() {
  auto* pointer = controllerScript();
  const Vector2 current = pointer ? pointer->PadPosition() : Vector2(0, 0);
  // Six degrees of freedom use the deflection itself, so a stick held at 1 yields 0.15 on each
  // call. Otherwise only the change counts: 0.2 to 0.5 yields 0.3, and resting at 0.5 yields 0.
  Vector2 out = GrabDevice::Has6Dof() ? current * 0.15f : current - lastPositionTouchPad;
  lastPositionTouchPad = current;
  return out;
}

void Interaction3DHandler::Move() {
  if (!touchingPad) return;
  const float k = GetThumbstickPosition().y;
  distanceToCenter += k;
  if (auto* c = GrabbingController()) {
    Transform* carrier = GetTransformToMove();
    carrier->set_position(carrier->position() + c->forward() * k);
  }
}

void Interaction3DHandler::CheckOVRInputs() {
  auto* pointer = controllerScript();
  if (!pointer) return;
  const Vector2 position = pointer->PadPosition();
  const bool atRest = position.x == 0 && position.y == 0;
  if (GrabDevice::Has6Dof() || isMoving) {
    if (!atRest) {
      // The reading a touch starts from: later frames move by the change since the last one.
      if (!touchingPad) lastPositionTouchPad = position;
      touchingPad = true;
    } else {
      touchingPad = false;
    }
  } else if (isGrabbed) {
    if (pointer->PadPressed()) {
      // The axes are crossed on purpose of the turn: vertical pad travel drives the X rotation and
      // horizontal travel the Y rotation, as the magnet style's Rotate reads them.
      lastPositionRotationX = position.y;
      lastPositionRotationY = position.x;
      if (auto* c = GrabbingController()) lastRotationZ = c->rotation().eulerAngles().z;
      touchingPad = true;
    }
    if (pointer->PadReleased()) touchingPad = false;
  }
}

}  // namespace player
