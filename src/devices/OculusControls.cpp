#include "devices/OculusControls.h"

#include "devices/GazeHelper.h"
#include "devices/OculusGlue.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/xr/XR.h"

namespace devices {

namespace {

using engine::XR;
using engine::XRButton;
using engine::XRNode;

bool Off(bool check) { return GazeHelper::IsControllerInputDisabled(check); }

engine::XRInputDevice GoRemote(VRControllerTypeEnum type) {
  return XR::GetDeviceAtXRNode(type == VRControllerTypeEnum::OculusGoRight ? XRNode::RightHand : XRNode::LeftHand);
}

engine::XRInputDevice QuestHand(VRControllerTypeEnum type) {
  // The desktop-VR right pointer reads the right controller too.
  const bool right = type == VRControllerTypeEnum::OculusQuestRight || type == VRControllerTypeEnum::HandRight ||
                     type == VRControllerTypeEnum::OpenVRRight;
  return XR::GetDeviceAtXRNode(right ? XRNode::RightHand : XRNode::LeftHand);
}

bool EitherHandDown(XRButton b) {
  return XR::GetDeviceAtXRNode(XRNode::RightHand).GetButtonDown(b) ||
         XR::GetDeviceAtXRNode(XRNode::LeftHand).GetButtonDown(b);
}

bool AnyHandValid() {
  return XR::GetDeviceAtXRNode(XRNode::RightHand).isValid() || XR::GetDeviceAtXRNode(XRNode::LeftHand).isValid();
}

bool EscapeDown() { return engine::Input::GetKeyDown(engine::KeyCode::Escape); }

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
bool OculusGoControls::IsAnyButtonClicked(VRControllerTypeEnum type) {
  return GetTouchpadDown(type, false) || GetBackButtonDown(false) || GetInputDown(type, false);
}

bool OculusQuestControls::GetInputUp(VRControllerTypeEnum type, bool check) {
  return !Off(check) && QuestHand(type).GetButtonUp(XRButton::Trigger);
}
bool OculusQuestControls::GetInputDown(VRControllerTypeEnum type, bool check) {
  return !Off(check) && QuestHand(type).GetButtonDown(XRButton::Trigger);
}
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
