/*
 * Keeps who holds an object and turns objects about a fixed point. Grab and Ungrab both go through
 * set_GrabbingController, which replaces the holder and its cached pointer together, so the two
 * stay in step.
 */
#include "player/objects/GrabbableObjectHandler.h"

#include "devices/IGrabPointer.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace player {

void GrabbableObjectHandler::Grab(engine::Transform* controller) {
  set_GrabbingController(controller);
  isGrabbed = true;
}

void GrabbableObjectHandler::Ungrab(bool) {
  set_GrabbingController(nullptr);
  isGrabbed = false;
}

void GrabbableObjectHandler::set_GrabbingController(engine::Transform* controller) {
  grabbingController = controller;
  controllerScript_ = nullptr;
  if (!controller) return;
  for (const auto& c : controller->sceneObject()->components())
    if (dynamic_cast<IGrabPointer*>(c.get())) {
      controllerScript_ = c.get();
      break;
    }
}

IGrabPointer* GrabbableObjectHandler::controllerScript() const {
  return dynamic_cast<IGrabPointer*>(controllerScript_.get());
}

// Turning moves localPoint, and the shift by pivot - moved brings it back: an unrotated, unscaled
// transform at the origin, localPoint (1, 0, 0) and a half turn about y give moved (-1, 0, 0), so
// the position becomes (2, 0, 0).
void GrabbableObjectHandler::SetRotationAround(engine::Transform& transform, const engine::Vector3& localPoint,
                                               const engine::Quaternion& rotation) {
  const engine::Vector3 pivot = transform.TransformPoint(localPoint);
  transform.set_rotation(rotation);
  const engine::Vector3 moved = transform.TransformPoint(localPoint);
  transform.set_position(transform.position() + (pivot - moved));
}

}  // namespace player
