/*
 * Holds an object by pinning its carrier to the controller and finds drop candidates with an
 * overlap box around the model. BoxQuery serves both the live tinting in UpdateSelectedObjects and
 * the final choice in CheckSelectUngrab. Rotate relies on the pivot and rotations that
 * GrabDirectly recorded.
 */
#include "player/objects/InteractionGoGoHandler.h"

#include "devices/IGrabPointer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"

namespace player {

bool InteractionGoGoHandler::AllowSwitchingHand() {
  if (auto* p = controllerScript()) {
    p->SetUngrabControllerVisibility();
    p->ForgetGrabbedHit();
  }
  return true;
}

std::vector<engine::SceneObject*> InteractionGoGoHandler::BoxQuery() {
  std::vector<engine::SceneObject*> out;
  const auto colliders = engine::Physics::OverlapBox(transform().position(), GetSizeObject() * 2.0f,
                                                     GetTransformToMove()->rotation(),
                                                     engine::Physics::DefaultRaycastLayers);
  for (auto* c : colliders) out.push_back(c->sceneObject());
  return out;
}

engine::SceneObject* InteractionGoGoHandler::CheckSelectUngrab(const engine::Vector3&) {
  // The first collider accepted by CheckCollidedObject wins, in the order the physics query
  // returns them; null means no drop target.
  for (auto* o : BoxQuery())
    if (CheckCollidedObject(o, transform().position())) return o;
  return nullptr;
}

void InteractionGoGoHandler::Rotate() {
  UpdateSelectedObjects();
  auto* c = GrabbingController();
  if (!c) return;
  auto* carrier = GetTransformToMove();
  carrier->set_position(c->position());
  // The turn since the grab is applied to the carrier's rotation at the grab, so errors do not add
  // up from frame to frame.
  carrier->set_rotation(Delta() * OriginalRotationSecondGrab);
  UpdateScale(0.05f);
}

void InteractionGoGoHandler::UpdateSelectedObjects() {
  auto previous = currentlySelected;
  for (auto* o : BoxQuery()) AddSelectedObject(o, previous);
  // Whatever is still in previous after the query loses its tint and its place in
  // currentlySelected; dead handles are dropped along with it.
  for (auto& p : previous) {
    if (auto* o = p.get())
      if (auto* h = o->GetComponentInParent<Interaction3DHandler>(true)) h->SetColorUnSelected();
    std::erase_if(currentlySelected, [&](const auto& s) { return s.get() == p.get() || !s.alive(); });
  }
}

std::pair<bool, float> InteractionGoGoHandler::CheckObjectCameClose(bool alreadyClose, float constantDistance,
                                                                    float distanceRemaining, float epsilon,
                                                                    float proportion) {
  // With an epsilon of 0.001 the object counts as close below 0.1. At 0.09 and a proportion of
  // 0.15 the step is fixed at 0.0135.
  if (!alreadyClose && distanceRemaining < 100 * epsilon) {
    constantDistance = distanceRemaining * proportion;
    alreadyClose = true;
  }
  if (alreadyClose) {
    if (GrabbingController()) UpdateSelectedObjects();
    return {true, constantDistance};
  }
  return {false, constantDistance};
}

}  // namespace player
