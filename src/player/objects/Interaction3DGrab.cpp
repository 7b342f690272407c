/*
 * Starts and ends a hold. Grab records the home pose and the holder's pose, then a Grab-type
 * object glides to the holder, while a Move-type one becomes a child of the controller. Ungrab
 * sends a Grab-type object to a drop target or home and gives a Move-type one its former parent
 * back. The recorded poses are what Delta and the glides reckon from, so they are set before a
 * glide starts. The holder is cleared last, as the release still reads its direction and pointer.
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

// --- Grab and release ---

void Interaction3DHandler::GetOriginalHookPoint() {
  auto* t = topic();
  if (!t || !t->HookPoint) return;
  const Vector3 s = t->Scale ? Vector3(static_cast<float>(t->Scale->X), static_cast<float>(t->Scale->Y),
                                       static_cast<float>(t->Scale->Z))
                             : Vector3(1, 1, 1);
  const Vector3 v(s.x * static_cast<float>(t->HookPoint->X), s.y * static_cast<float>(t->HookPoint->Y),
                  s.z * static_cast<float>(t->HookPoint->Z));
  // x and y change sign, z does not: HookPoint (1, 2, 3) with Scale (2, 2, 2) gives v (2, 4, 6)
  // and the hook (-2, -4, 6).
  OriginalHookPoint = Vector3(-v.x, -v.y, v.z);
}

void Interaction3DHandler::GetRotationToForward() {
  auto* t = topic();
  if (t && t->DirectionToForward)
    DirectionToAlignWithForward = Vector3(static_cast<float>(t->DirectionToForward->X),
                                          static_cast<float>(t->DirectionToForward->Y),
                                          static_cast<float>(t->DirectionToForward->Z));
  // A zero direction asks for no alignment, so rotationToForward stays as it is.
  if (DirectionToAlignWithForward == Vector3(0, 0, 0)) return;
  const Vector3 d = DirectionToAlignWithForward;
  // Flips z, then turns the direction by OriginalRotation: with no rotation (0, 0, 1) becomes (0,
  // 0, -1). Grab must therefore have set OriginalRotation and the holder before calling this.
  DirectionToAlignWithForward = OriginalRotation * Vector3(d.x, d.y, -d.z);
  if (auto* c = GrabbingController()) rotationToForward = Quaternion::FromToRotation(DirectionToAlignWithForward, c->forward());
}

void Interaction3DHandler::Grab(Transform* controller) {
  if (!controller || !IsInteractive() || isAnimating) return;
  // A handler may move nothing (GetTransformToMove none): the grab still records the holder's pose.
  Transform* moved = GetTransformToMove();
  Transform* carrier = moved ? moved : Holder();
  // Only the first holder sets the home pose. On a switch of hands it is kept, so a later release
  // still sends the object to where it was before the first grab.
  if (!GrabbingController()) {
    switchingHand = false;
    OriginalPosition = carrier->position();
    OriginalRotation = carrier->rotation();
  } else if (!AllowSwitchingHand()) {
    return;
  }
  GrabbableObjectHandler::Grab(controller);
  // The base class has just set this. It is cleared so that Update does not hold the object before
  // the glide has brought it in; GoToPosition sets it at its end.
  isGrabbed = false;
  // Delta measures the holder's turn from here, so it starts as no turn at all.
  GrabbingControllerOriginalOrientation = controller->rotation();
  GetOriginalHookPoint();
  GetRotationToForward();
  distanceToCenter = Vector3::Distance(controller->position(), carrier->position());
  Unhover();
  // Ends a glide or drop still running on this component, which would otherwise go on moving the
  // object against the new holder.
  StopAllCoroutines();
  if (auto* r = rotator.get()) r->set_enabled(false);
  OriginalForward = Quaternion::LookRotation(carrier->position() * 2.0f - controller->position());
  if (!GrabDevice::Has6Dof()) {
    lastPositionTouchPad = controllerScript() ? controllerScript()->PadPosition() : Vector2(0, 0);
    // The axes cross over: the pad's vertical position goes with the turn about x, its horizontal
    // one with the turn about y.
    lastPositionRotationX = lastPositionTouchPad.y;
    lastPositionRotationY = lastPositionTouchPad.x;
    rotationX = rotationY = rotationZ = 0;
  }
  GetSizeObject();
  if (IsGrabType()) {
    isMoving = false;
    currentlySelected.clear();
    GoToGrabPosition();
    if (GrabDevice::Has6Dof())
      if (auto* p = controllerScript()) p->SetGrabControllerVisibility();
  } else if (IsMoveType()) {
    isGrabbed = false;
    isMoving = true;
    if (moved) {
      // A hand switch keeps the parent of before the first grab.
      if (movedTransform_.get() != moved) originalParentBeforeMove = moved->parent();
      moved->SetParent(controller, true);
      // Remembered so that Ungrab restores this very transform, and so that a second hand does not
      // record the first controller as the original parent.
      movedTransform_ = moved;
    }
  }
  if (auto* tracker = sceneObject()->GetComponentInParent<GesturesTracker>(true)) {
    if (auto* o3d = dynamic_cast<Object3D*>(RelatedTopic.get())) o3d->HideLine();
    tracker->BeginTracking(controller);
  }
}

bool Interaction3DHandler::CheckUngrabDelayed() {
  auto* pointer = controllerScript();
  if (!pointer || !pointer->IsGoGoHand()) return false;
  // An open hand lets go after 15 frames in a row, whether or not a target is selected.
  bool delayed = true;
  // Counts up to 14 keep the object held, and 15 resets the count and lets go. While this answers
  // true, Ungrab returns before changing the hold.
  if (pointer->numberFrameUngrip() > 14) {
    pointer->set_numberFrameUngrip(0);
    delayed = false;
  }
  pointer->set_ungrabDelayed(delayed);
  return delayed;
}

void Interaction3DHandler::RemoveGuideLine() {
  if (auto* line = sceneObject()->GetComponent<engine::LineRenderer>()) engine::Destroy(line);
}

void Interaction3DHandler::Ungrab(bool force) {
  // A second release finds no holder and does nothing.
  if (!IsInteractive() || !GrabbingController()) return;
  if (!force && CheckUngrabDelayed()) return;
  engine::Handle<Interaction3DHandler> self(this);
  isGrabbed = false;
  isMoving = false;
  StopAllCoroutines();
  if (auto* r = rotator.get()) r->set_enabled(true);
  if (IsGrabType()) {
    UnselectAllObjects();
    // Read while the holder is still set; the base Ungrab at the end clears it.
    const Vector3 forward = GrabbingController()->forward() * 1000.0f;
    engine::SceneObject* target = CheckSelectUngrab(forward);
    RemoveGuideLine();
    if (GrabDevice::Has6Dof())
      if (auto* p = controllerScript()) p->SetUngrabControllerVisibility();
    if (target)
      StartCoroutine(CombiningObjects(self, target));
    else
      StartCoroutine(GoToPosition(OriginalPosition, false, false, 1, BASE_PATH_PROPORTION_TO_GO_THROUGH, GlideEpsilon));
  } else if (IsMoveType()) {
    // What the grab re-parented goes back, whatever GetTransformToMove answers now.
    if (Transform* moved = movedTransform_.get()) moved->SetParent(originalParentBeforeMove.get(), true);
    // Left set, it would make the next Grab of the same transform take this for a hand switch and
    // skip recording the parent.
    movedTransform_ = nullptr;
    originalParentBeforeMove = nullptr;
  }
  if (auto* tracker = sceneObject()->GetComponentInParent<GesturesTracker>(true)) {
    tracker->EndTracking();
    auto* o3d = dynamic_cast<Object3D*>(RelatedTopic.get());
    if (o3d) o3d->ShowLine();
    // Validating the tag may destroy this object, so the handle is asked before the base Ungrab
    // touches any member.
    if (auto* t = RelatedTopic.get()) t->ValidateTag(true);
    if (!self.alive()) return;
  }
  GrabbableObjectHandler::Ungrab(force);
}

void Interaction3DHandler::OnDestroy() {
  // An object destroyed while held never reaches Ungrab, so the controller's look is restored
  // here.
  if (GrabbingController() && GrabDevice::Has6Dof())
    if (auto* p = controllerScript()) p->SetUngrabControllerVisibility();
}

}  // namespace player
