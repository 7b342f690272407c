#pragma once
// What the grab handlers need of the controller or hand pointer that holds an object. The pointer
// component on the controller's scene object implements it; the handlers find it there. The
// pointer itself keeps the gripped collider on the ignore-raycast layer while it holds it, puts it
// back on the default layer before calling Ungrab, and retries a release while ungrabDelayed is set.
//
// The grab contracts sit with the pointers that call them; the player's grab handlers implement
// IGrabbable and IHoverable3D.
#include "devices/VRControllerTypeEnum.h"
#include "engine/math/Vector2.h"

namespace engine {
class Transform;
}

namespace player {

// An object a pointer can grip: the pointer finds it on the hit object or its parents.
class IGrabbable {
 public:
  virtual ~IGrabbable() = default;
  virtual bool CanBeGrabbed() const = 0;
  virtual void Grab(engine::Transform* controller) = 0;
  virtual void Ungrab(bool force) = 0;
};

// A 3D object that shows the hover of a controller or hand pointer.
class IHoverable3D {
 public:
  virtual ~IHoverable3D() = default;
  virtual void Hover() = 0;
  virtual void Unhover() = 0;
};

class IGrabPointer {
 public:
  virtual ~IGrabPointer() = default;
  virtual devices::VRControllerTypeEnum PointerType() const = 0;
  // The pointer lets go of its gripped object (its GrabbedHit becomes none).
  virtual void ForgetGrabbedHit() = 0;
  // Shows the pointer's ray line again.
  virtual void ShowRayLine() {}
  virtual void SetGrabControllerVisibility() {}
  virtual void SetUngrabControllerVisibility() {}
  // The thumbstick or touchpad position of this pointer's controller (zero while hands-free).
  virtual engine::Vector2 PadPosition() const = 0;
  // Touchpad press and release this frame (controllers with three degrees of freedom).
  virtual bool PadPressed() const { return false; }
  virtual bool PadReleased() const { return false; }
  // A tracked Go-Go hand: its count of consecutive open-hand frames, and the refused release the
  // pointer retries.
  virtual bool IsGoGoHand() const { return false; }
  virtual int numberFrameUngrip() const { return 0; }
  virtual void set_numberFrameUngrip(int) {}
  virtual void set_ungrabDelayed(bool) {}

  static bool IsTrackedHand(devices::VRControllerTypeEnum type) {
    return type == devices::VRControllerTypeEnum::HandTrackingLeft ||
           type == devices::VRControllerTypeEnum::HandTrackingRight;
  }
};

}  // namespace player
