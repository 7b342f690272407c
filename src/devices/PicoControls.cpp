#include "devices/PicoControls.h"

#include "devices/ControllerInput.h"

namespace devices {

using namespace controller_input;
using engine::XR;
using engine::XRButton;
using engine::XRNode;

// Pico: controller 0 is the left hand, 1 the right. A pointer of one hand hears only its own
// controller's trigger, so one press clicks with one pointer; other callers hear both.
namespace {
bool PicoLeftType(VRControllerTypeEnum t) {
  return t == VRControllerTypeEnum::OculusQuestLeft || t == VRControllerTypeEnum::HandLeft;
}
bool PicoRightType(VRControllerTypeEnum t) {
  return t == VRControllerTypeEnum::OculusQuestRight || t == VRControllerTypeEnum::HandRight;
}
bool PicoTrigger(VRControllerTypeEnum t, bool down) {
  auto edge = [down](const engine::XRInputDevice& d) {
    return down ? d.GetButtonDown(XRButton::Trigger) : d.GetButtonUp(XRButton::Trigger);
  };
  if (PicoLeftType(t)) return edge(Left());
  if (PicoRightType(t)) return edge(Right());
  return edge(Left()) || edge(Right());
}
}  // namespace

bool PicoControls::GetInputUp(VRControllerTypeEnum type, bool check) { return !Off(check) && PicoTrigger(type, false); }
bool PicoControls::GetInputDown(VRControllerTypeEnum type, bool check) { return !Off(check) && PicoTrigger(type, true); }
bool PicoControls::GetHandGripDown(VRControllerTypeEnum, bool check) {
  return !Off(check) &&
         (Left().GetButtonDown(XRButton::Primary2DAxisClick) || Right().GetButtonDown(XRButton::Primary2DAxisClick));
}
bool PicoControls::GetHandGripUp(VRControllerTypeEnum, bool check) {
  return !Off(check) &&
         (Left().GetButtonUp(XRButton::Primary2DAxisClick) || Right().GetButtonUp(XRButton::Primary2DAxisClick));
}
bool PicoControls::GetTouchpadDown(VRControllerTypeEnum, bool check) {
  if (Off(check)) return false;
  const bool touching = Left().GetButton(XRButton::Primary2DAxisTouch) || Right().GetButton(XRButton::Primary2DAxisTouch);
  if (touching && !isTouchingTouchPad_) {
    isTouchingTouchPad_ = true;
    return true;
  }
  return false;
}
bool PicoControls::GetTouchpadUp(VRControllerTypeEnum, bool check) {
  if (Off(check)) return false;
  if (Left().GetButton(XRButton::Primary2DAxisTouch)) return false;
  if (isTouchingTouchPad_ && !Right().GetButton(XRButton::Primary2DAxisTouch)) {
    isTouchingTouchPad_ = false;
    return true;
  }
  return false;
}
engine::Vector2 PicoControls::GetTouchpadPosition(VRControllerTypeEnum, bool check) {
  if (Off(check) || !Left().GetButton(XRButton::Primary2DAxisTouch)) return {0, 0};
  // The XR layer already reports the axis in -1..1 with x to the right.
  return Left().primary2DAxis();
}
engine::Vector2 PicoControls::SdkTouchToAxis(float p, float q) { return {q / 255 * 2 - 1, p / 255 * 2 - 1}; }
bool PicoControls::GetBackButtonDown(bool check) {
  if (Off(check)) return false;
  // APP on either controller, Y on the left, B on the right.
  return Left().GetButtonDown(XRButton::Menu) || Right().GetButtonDown(XRButton::Menu) ||
         Left().GetButtonDown(XRButton::Secondary) || Right().GetButtonDown(XRButton::Secondary) || EscapeDown();
}
bool PicoControls::IsAnyControllerConnected() { return ReportConnection(Left().isValid() || Right().isValid()); }
bool PicoControls::IsAnyButtonClicked(VRControllerTypeEnum type) {
  // The touchpad edge is consumed here, as any caller of GetTouchpadDown would.
  return GetTouchpadDown(type, false) || GetBackButtonDown(false) || GetInputDown(type, false) ||
         GetHandGripDown(type, false);
}

}  // namespace devices
