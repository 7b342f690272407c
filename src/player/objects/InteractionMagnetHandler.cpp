/*
 * Glides an object to the hand, keeps it at the grab position and finds drop candidates by casting
 * a ray from there. AllowSwitchingHand sets switchingHand, which makes GoToGrabPosition take the
 * object directly and Rotate pin it to the controller. Otherwise the glide reports its remaining
 * distance to CheckObjectCameClose, which creates the guide line once the object is near. From
 * then on UpdateLinePosition moves the line and refreshes the tinted candidates.
 */
#include "player/objects/InteractionMagnetHandler.h"

#include <cmath>

#include "devices/IGrabPointer.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"

namespace player {

using engine::Vector3;

bool InteractionMagnetHandler::AllowSwitchingHand() {
  auto* p = controllerScript();
  // Any other pointer type clears switchingHand, so the next GoToGrabPosition glides instead of
  // taking the object in place.
  if (p && IGrabPointer::IsTrackedHand(p->PointerType())) {
    switchingHand = true;
    p->ForgetGrabbedHit();
    p->ShowRayLine();
    return true;
  }
  switchingHand = false;
  return false;
}

void InteractionMagnetHandler::GoToGrabPosition() {
  if (switchingHand) {
    GrabDirectly();
    return;
  }
  StartCoroutine(GoToPosition(GrabPositionToAccessInVR(), true, false, 1, BASE_PATH_PROPORTION_TO_GO_THROUGH,
                              GlideEpsilon));
}

engine::SceneObject* InteractionMagnetHandler::CheckSelectUngrab(const Vector3& direction) {
  const Vector3 origin = GrabPositionToAccessInVR();
  // The line's start follows the ray's origin, so the drawn line and the tested ray begin at the
  // same point.
  if (auto* line = sceneObject()->GetComponent<engine::LineRenderer>()) line->SetPosition(0, origin);
  for (const auto& hit : engine::Physics::RaycastAll(engine::Ray(origin, direction)))
    if (CheckCollidedObject(hit.sceneObject(), hit.point)) return hit.sceneObject();
  return nullptr;
}

void InteractionMagnetHandler::UpdateSelectedObjects() {
  auto* c = GrabbingController();
  if (!c) return;
  auto previous = currentlySelected;
  const Vector3 origin = GrabPositionToAccessInVR();
  for (const auto& hit : engine::Physics::RaycastAll(engine::Ray(origin, c->forward() * 1000.0f)))
    AddSelectedObject(hit.sceneObject(), previous);
  // Entries left over after the ray cast are no longer hit, so they lose their tint and leave the
  // selection.
  for (auto& p : previous) {
    if (auto* o = p.get())
      if (auto* h = o->GetComponentInParent<Interaction3DHandler>(true)) h->SetColorUnSelected();
    std::erase_if(currentlySelected, [&](const auto& s) { return s.get() == p.get() || !s.alive(); });
  }
}

void InteractionMagnetHandler::CreateLine(const Vector3& start, const Vector3& direction) {
  auto* line = sceneObject()->GetComponent<engine::LineRenderer>();
  if (!line) {
    line = sceneObject()->AddComponent<engine::LineRenderer>();
    if (auto m = engine::Resources::Load<engine::Material>("3DObject/Materials/RedMaterial2")) line->set_sharedMaterial(m);
    line->set_startColor(engine::Color(1, 0, 0, 0.3f));
    line->set_endColor(engine::Color(1, 0, 0, 0.3f));
    line->startWidth = line->endWidth = 0.01f;
  }
  line->set_positionCount(2);
  line->SetPosition(0, start);
  // The line runs from the hand along its direction.
  line->SetPosition(1, start + direction.normalized() * GuideLineLength);
}

void InteractionMagnetHandler::UpdateLinePosition(const Vector3& forward) {
  auto* line = sceneObject()->GetComponent<engine::LineRenderer>();
  // Without a line this returns before the selection is refreshed, so during a glide the tinting
  // starts only when CreateLine has run.
  if (!line) return;
  const Vector3 start = GrabPositionToAccessInVR();
  line->set_positionCount(2);
  line->SetPosition(0, start);
  line->SetPosition(1, start + forward.normalized() * GuideLineLength);
  UpdateSelectedObjects();
}

void InteractionMagnetHandler::Rotate() {
  auto* c = GrabbingController();
  if (!c) return;
  UpdateLinePosition(c->forward());
  auto* carrier = GetTransformToMove();
  if (switchingHand) {
    // A direct grab skips the glide that creates the line, so UpdateLinePosition may have returned
    // early; this call refreshes the candidates either way.
    UpdateSelectedObjects();
    carrier->set_position(c->position());
    carrier->set_rotation(Delta() * OriginalRotationSecondGrab);
    return;
  }
  // Read from right to left: the rotation at the grab, then the turn to face forward, then the
  // controller's turn since the grab.
  const engine::Quaternion R = Delta() * rotationToForward * OriginalRotation;
  if (GrabDevice::Has6Dof()) {
    carrier->set_position(GrabPositionToAccessInVR());
    carrier->set_rotation(R);
    UpdateScale(0.05f);
    return;
  }
  if (touchingPad) {
    const auto pad = controllerScript() ? controllerScript()->PadPosition() : engine::Vector2(0, 0);
    const float dy = pad.y - lastPositionRotationX;
    const float dx = pad.x - lastPositionRotationY;
    // Only the axis with the larger change counts. A vertical move from 0.2 to 0.5 with 0.1
    // sideways adds 60 * 0.3 = 18 to rotationX and nothing to rotationY. Both last readings are
    // still updated, so the smaller move is dropped, not saved for later.
    if (std::fabs(dy) > std::fabs(dx))
      rotationX += 60 * dy;
    else
      rotationY += 60 * dx;
    lastPositionRotationX = pad.y;
    lastPositionRotationY = pad.x;
  }
  if (OriginalHookPoint != Vector3(0, 0, 0))
    carrier->set_rotation(R);
  else
    TurnLikeController(1);
  // rotationX and rotationY are running totals, applied again on each call on top of the base
  // rotation set above.
  carrier->Rotate(c->right(), rotationX, engine::Space::World);
  carrier->Rotate(c->up(), -rotationY, engine::Space::World);
  carrier->set_position(GrabPositionToAccessInVR());
}

std::pair<bool, float> InteractionMagnetHandler::CheckObjectCameClose(bool alreadyClose, float constantDistance,
                                                                      float distanceRemaining, float epsilon,
                                                                      float proportion) {
  auto* c = GrabbingController();
  if (!alreadyClose && distanceRemaining < 100 * epsilon) {
    // The step is frozen at the moment the object becomes close: 0.09 remaining with a proportion
    // of 0.15 gives 0.0135 from then on. The caller must pass both values back in to keep this
    // state.
    constantDistance = distanceRemaining * proportion;
    alreadyClose = true;
    if (c) CreateLine(c->position(), c->forward());
  }
  if (alreadyClose) {
    if (c) UpdateLinePosition(c->forward());
    return {true, constantDistance};
  }
  return {false, constantDistance};
}

}  // namespace player
