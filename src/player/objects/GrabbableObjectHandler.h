#pragma once
// The base of everything a controller or hand can take hold of. Pointers call Grab with their
// own transform when their grip closes on the object and Ungrab when it opens.
#include "devices/IGrabPointer.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace engine {
class Transform;
}

namespace player {

class IGrabPointer;

class GrabbableObjectHandler : public engine::Component, public IGrabbable {
 public:
  virtual bool CanBeGrabbed() const = 0;
  virtual void Grab(engine::Transform* controller);
  virtual void Ungrab(bool force);

  engine::Transform* GrabbingController() const { return grabbingController.get(); }
  // Also caches the controller's pointer (none for none).
  void set_GrabbingController(engine::Transform* controller);
  // The holder's pointer, while it exists.
  IGrabPointer* controllerScript() const;
  bool isGrabbed = false;

  // Turns the transform to rotation so that its local point keeps its world position.
  static void SetRotationAround(engine::Transform& transform, const engine::Vector3& localPoint,
                                const engine::Quaternion& rotation);

 protected:
  engine::Handle<engine::Transform> grabbingController;
  engine::Handle<engine::Component> controllerScript_;  // the pointer component
  engine::Handle<engine::Transform> originalParentBeforeMove;
};

}  // namespace player
