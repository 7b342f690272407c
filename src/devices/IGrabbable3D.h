#pragma once
// What the controller and hand pointers ask of the scene objects they aim at.
//
// IGrabbable3D: the grab handler of a 3D object (on the hit collider's object or a parent). A
// pointer grabs on its press and releases on its release; while the handler holds the release
// back it sets the pointer's ungrabDelayed, and the pointer retries on the next frames.
// IInteractable: buttons and bubbles that react to a headset pointer's hover and select.
namespace engine {
class Transform;
}

namespace devices {

class IGrabbable3D {
 public:
  virtual ~IGrabbable3D() = default;
  virtual bool CanBeGrabbed() const = 0;
  // controller: the pointer's transform (its VRControllerScript is on the same object).
  virtual void Grab(engine::Transform* controller) = 0;
  virtual void Ungrab(bool force) = 0;
  virtual void Hover() {}
  virtual void Unhover() {}
};

class IInteractable {
 public:
  virtual ~IInteractable() = default;
  virtual void OnHoverEntered() {}
  virtual void OnHoverExited() {}
  virtual void OnSelectEntered() {}
};

}  // namespace devices
