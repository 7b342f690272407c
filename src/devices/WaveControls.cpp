/*
 * Answers the pointer's input questions by merging the right and left Wave controllers, so either
 * hand can press, release or go back. Queries taking the check flag return false, or a zero
 * position, when Off says input is disabled.
 */
#include "devices/WaveControls.h"

#include "devices/ControllerInput.h"

namespace devices {

using namespace controller_input;
using engine::XR;
using engine::XRButton;
using engine::XRNode;

bool WaveControls::GetInputUp(VRControllerTypeEnum, bool check) {
  // Either trigger is enough: letting go of one counts as a release even while the other is held.
  return !Off(check) && (Right().GetButtonUp(XRButton::Trigger) || Left().GetButtonUp(XRButton::Trigger));
}
bool WaveControls::GetInputDown(VRControllerTypeEnum, bool check) {
  return !Off(check) && (Right().GetButtonDown(XRButton::Trigger) || Left().GetButtonDown(XRButton::Trigger));
}
bool WaveControls::GetTouchpadDown(VRControllerTypeEnum, bool check) {
  return !Off(check) &&
         (Right().GetButtonDown(XRButton::Primary2DAxisTouch) || Left().GetButtonDown(XRButton::Primary2DAxisTouch));
}
bool WaveControls::GetTouchpadUp(VRControllerTypeEnum, bool check) {
  return !Off(check) &&
         (Right().GetButtonUp(XRButton::Primary2DAxisTouch) || Left().GetButtonUp(XRButton::Primary2DAxisTouch));
}
engine::Vector2 WaveControls::GetTouchpadPosition(VRControllerTypeEnum, bool check) {
  if (Off(check)) return {0, 0};
  // A touch on the left pad is reported by GetTouchpadDown, yet the position still comes from the
  // right one.
  return Right().primary2DAxis();
}
bool WaveControls::GetBackButtonDown(bool check) {
  if (Off(check)) return false;
  return Right().GetButtonDown(XRButton::Menu) || Left().GetButtonDown(XRButton::Menu) ||
         XR::GetDeviceAtXRNode(XRNode::Head).GetButtonDown(XRButton::Menu) || EscapeDown();
}
bool WaveControls::IsAnyControllerConnected() { return ReportConnection(Right().isValid() || Left().isValid()); }
bool WaveControls::IsAnyButtonClicked(VRControllerTypeEnum type) {
  // All three queries pass false for the hands-free check, whatever the settings are.
  return GetTouchpadDown(type, false) || GetBackButtonDown(false) || GetInputDown(type, false);
}

}  // namespace devices
