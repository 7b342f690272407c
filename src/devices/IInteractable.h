#pragma once
// Buttons and bubbles that react to a headset pointer's hover and select (on the hit object or a
// parent), and to the camera's gaze, touch and mouse pointer.
namespace devices {

class IInteractable {
 public:
  virtual ~IInteractable() = default;
  virtual void OnHoverEntered() {}
  virtual void OnHoverExited() {}
  virtual void OnSelectEntered() {}
};

}  // namespace devices
