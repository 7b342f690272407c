/*
 * Turns questions about a pointer type into button and axis reads on the left or right XR hand
 * device. GoRemote and QuestHand choose the device by type, while back and connection queries look
 * at both hands. Where a read takes the check flag, Off is asked first and, when it returns true,
 * the answer is no press or a centred pad. Hand mode is not handled here but passed to the
 * OculusControllerHandler on the rig, which swaps the models.
 */
#include "devices/OculusControls.h"

#include "devices/ControllerInput.h"
#include "devices/OculusGlue.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"

namespace devices {

namespace {

using namespace controller_input;
using engine::XR;
using engine::XRButton;
using engine::XRNode;

// Any type but OculusGoRight reads the left hand.
engine::XRInputDevice GoRemote(VRControllerTypeEnum type) {
  return XR::GetDeviceAtXRNode(type == VRControllerTypeEnum::OculusGoRight ? XRNode::RightHand : XRNode::LeftHand);
}

engine::XRInputDevice QuestHand(VRControllerTypeEnum type) {
  // The desktop-VR right pointer reads the right controller too.
  const bool right = type == VRControllerTypeEnum::OculusQuestRight || type == VRControllerTypeEnum::HandRight ||
                     type == VRControllerTypeEnum::OpenVRRight;
  return XR::GetDeviceAtXRNode(right ? XRNode::RightHand : XRNode::LeftHand);
}

bool EitherHandDown(XRButton b) { return Right().GetButtonDown(b) || Left().GetButtonDown(b); }

bool AnyHandValid() { return Right().isValid() || Left().isValid(); }

}  // namespace

bool OculusGoControls::GetInputUp(VRControllerTypeEnum type, bool check) {
  return !Off(check) && GoRemote(type).GetButtonUp(XRButton::Trigger);
}
bool OculusGoControls::GetInputDown(VRControllerTypeEnum type, bool check) {
  return !Off(check) && GoRemote(type).GetButtonDown(XRButton::Trigger);
}
engine::Vector2 OculusGoControls::GetTouchpadPosition(VRControllerTypeEnum type, bool check) {
  if (Off(check)) return {0, 0};
  return GoRemote(type).primary2DAxis();
}
bool OculusGoControls::GetBackButtonDown(bool check) {
  if (Off(check)) return false;
  return EscapeDown() || EitherHandDown(XRButton::Secondary);
}
bool OculusGoControls::IsAnyControllerConnected() { return AnyHandValid(); }
// The touchpad part is false on a Go, so the trigger and the back button decide. Back counts from
// either hand, whatever the type.
bool OculusGoControls::IsAnyButtonClicked(VRControllerTypeEnum type) {
  return GetTouchpadDown(type, false) || GetBackButtonDown(false) || GetInputDown(type, false);
}

bool OculusQuestControls::GetInputUp(VRControllerTypeEnum type, bool check) {
  return !Off(check) && QuestHand(type).GetButtonUp(XRButton::Trigger);
}
bool OculusQuestControls::GetInputDown(VRControllerTypeEnum type, bool check) {
  return !Off(check) && QuestHand(type).GetButtonDown(XRButton::Trigger);
}
// Contact counts as down here: resting a thumb on the stick is enough, with no click needed.
bool OculusQuestControls::GetTouchpadDown(VRControllerTypeEnum type, bool check) {
  return !Off(check) && QuestHand(type).GetButtonDown(XRButton::Primary2DAxisTouch);
}
bool OculusQuestControls::GetTouchpadUp(VRControllerTypeEnum type, bool check) {
  return !Off(check) && QuestHand(type).GetButtonUp(XRButton::Primary2DAxisTouch);
}
engine::Vector2 OculusQuestControls::GetTouchpadPosition(VRControllerTypeEnum type, bool check) {
  if (Off(check)) return {0, 0};
  return QuestHand(type).primary2DAxis();
}
bool OculusQuestControls::GetHandGripDown(VRControllerTypeEnum type, bool check) {
  return !Off(check) && QuestHand(type).GetButtonDown(XRButton::Grip);
}
bool OculusQuestControls::GetHandGripUp(VRControllerTypeEnum type, bool check) {
  return !Off(check) && QuestHand(type).GetButtonUp(XRButton::Grip);
}

// True for as long as the button is held, not just on the first frame, so GetBackButtonDown
// repeats while the gesture lasts and GetBackButtonConfidence, asked after it, can still see the
// gesture. The hand must be tracked; a controller's menu button does not count.
bool OculusQuestControls::HandBackGesture() {
  for (XRNode node : {XRNode::LeftHand, XRNode::RightHand}) {
    auto hand = XR::GetDeviceAtXRNode(node);
    if (hand.isHandTracked() && hand.GetButton(XRButton::Menu)) return true;
  }
  return false;
}

bool OculusQuestControls::GetBackButtonDown(bool check) {
  if (Off(check)) return false;
  return HandBackGesture() || EscapeDown() || EitherHandDown(XRButton::Secondary);
}

BackPressConfidence OculusQuestControls::GetBackButtonConfidence() {
  return HandBackGesture() ? BackPressConfidence::High : BackPressConfidence::Low;
}

namespace {
// Searched on each call, and null when the engine, the rig or its handler is absent; the hand mode
// calls then do nothing. The rig is found by this exact name.
OculusControllerHandler* RigHandler() {
  auto* engine = engine::Engine::Current();
  engine::SceneObject* rig = engine ? engine->scene().Find("OVRCameraRig") : nullptr;
  return rig ? rig->GetComponent<OculusControllerHandler>() : nullptr;
}
}  // namespace

void OculusQuestControls::ActivateHandTracking() {
  if (auto* h = RigHandler()) h->ActivateHandsIfNeeded();
}

void OculusQuestControls::DeactivateHandTracking() {
  if (auto* h = RigHandler()) h->DeactivateHandsIfNeeded();
}

bool OculusQuestControls::IsAnyControllerConnected() { return AnyHandValid(); }

bool OculusQuestControls::IsAnyButtonClicked(VRControllerTypeEnum type) {
  return GetTouchpadDown(type, false) || GetBackButtonDown(false) || GetInputDown(type, false) ||
         GetHandGripDown(type, false);
}

}  // namespace devices
