/*
 * Decides which pointer models on the rig are visible and which of them drives the UI. Start
 * readies the input module for the right hand; from then on Update first follows the start and end
 * of an experience, then the pointing hand, then hand tracking. The experience step goes through
 * the profile's controls, which for a Quest come back to ActivateHandsIfNeeded or
 * DeactivateHandsIfNeeded here. Both of these and CheckHandTracking share gogoHandsActivated, so a
 * change of tracking during an experience brings up the matching kind of hand.
 */
#include "devices/OculusGlue.h"

#include "common/Config.h"
#include "devices/DeviceSettings.h"
#include "devices/OculusRaycaster.h"
#include "devices/VRControllerScript.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/xr/XR.h"

namespace devices {

namespace {

bool HandModeSetting() {
  auto s = app::Config::settings();
  return s ? s->HandMode : app::PlayerSettings::DefaultHandMode;
}

void Show(engine::SceneObject* o, bool on) {
  if (o) o->SetActive(on);
}

engine::XRInputDevice Node(bool left) {
  return engine::XR::GetDeviceAtXRNode(left ? engine::XRNode::LeftHand : engine::XRNode::RightHand);
}

}  // namespace

bool OculusControllerHandler::IsOculusGo() { return engine::XR::deviceModel() == "Oculus Go"; }

VRControllerScript* OculusControllerHandler::PointerBelow(engine::SceneObject* o) {
  return o ? o->GetComponentInChildren<VRControllerScript>(true) : nullptr;
}

VRControllerScript* OculusControllerHandler::Cursor(bool left) const {
  if (IsOculusGo()) return PointerBelow(left ? OculusGoLeftController.get() : OculusGoRightController.get());
  return PointerBelow(left ? OculusQuestLeftController.get() : OculusQuestRightController.get());
}

OVRInputModule* OculusControllerHandler::inputModule() const {
  return EventSystem ? EventSystem->GetComponent<OVRInputModule>() : nullptr;
}

void OculusControllerHandler::Start() {
  Initialize();
  Show(HandTrackingGoGoLeftModel.get(), false);
  Show(HandTrackingGoGoRightModel.get(), false);
}

// Also sets the starting state that CheckHandedness compares against: handedness says right and
// the ray below is the right hand's, so the first update changes nothing unless the left hand
// points.
void OculusControllerHandler::Initialize() {
  OVRInputModule* module = inputModule();
  if (!module && EventSystem) module = EventSystem->AddComponent<OVRInputModule>();
  if (!module) return;
  module->set_enabled(true);
  handedness = Handedness::RightHanded;
  if (DeviceSettings::Current().IsDesktop()) {
    module->m_Cursor = PointerBelow(OpenVRController.get());
  } else {
    module->m_Cursor = Cursor(false);
    module->m_HandTrackingCursor = PointerBelow(HandTrackingMagnetRightModel.get());
  }
  module->rayTransform = RightRayTransform;
  if (GUICanvas)
    if (auto* raycaster = GUICanvas->GetComponentInChildren<OVRRaycaster>(true)) raycaster->set_enabled(true);
}

void OculusControllerHandler::Update() {
  // Hand mode follows the experience: on when one runs, off when it ends.
  if (const bool inExperience = app::Config::InExperience(); inExperience != sawExperience_) {
    // Stored first, so the controls are called once per change and not on every frame.
    sawExperience_ = inExperience;
    IControls& controls = DeviceSettings::Current().Controls();
    if (inExperience) controls.ActivateHandTracking();
    else controls.DeactivateHandTracking();
  }
  CheckHandedness();
  // Comes last because it reads gogoHandsActivated, which the experience step may have just
  // changed. It also hides the other set of models when tracking switched in the same frame, as
  // the hand mode calls touch just the set for the current tracking state.
  CheckHandTracking();
}

void OculusControllerHandler::CheckHandedness() {
  DeviceSettings& profile = DeviceSettings::Current();
  if (!profile.IsVR()) return;
  // Left-handed only with a left controller alone: a desktop headset (whose profile does not
  // count two controllers) with both in hand points with the right one, as its trigger presses.
  const bool leftAlone = Node(true).isValid() && !Node(false).isValid();
  // With only a left remote a Go profile counts 1 and turns left-handed; a Quest profile counts 2
  // even then and stays right-handed.
  const Handedness now =
      leftAlone && profile.NumberControllers() != 2 ? Handedness::LeftHanded : Handedness::RightHanded;
  if (now == handedness) return;
  handedness = now;
  const bool left = now == Handedness::LeftHanded;
  OVRInputModule* module = inputModule();
  if (!module) return;
  // The desktop's cursor stays the desktop-VR pointer whatever the hand.
  module->m_Cursor = profile.IsDesktop() ? PointerBelow(OpenVRController.get()) : Cursor(left);
  module->m_HandTrackingCursor =
      PointerBelow(left ? HandTrackingMagnetLeftModel.get() : HandTrackingMagnetRightModel.get());
  module->rayTransform = left ? LeftRayTransform : RightRayTransform;
}

// Null for the desktop's left hand, as the rig has one desktop pointer and it belongs to the
// right.
engine::SceneObject* OculusControllerHandler::ControllerPointer(bool left) const {
  if (DeviceSettings::Current().IsDesktop()) return left ? nullptr : OpenVRController.get();
  if (IsOculusGo()) return left ? OculusGoLeftController.get() : OculusGoRightController.get();
  return left ? OculusQuestLeftController.get() : OculusQuestRightController.get();
}

void OculusControllerHandler::ShowControllers(bool on) {
  // The running kit's controller pointers only: another kit's pointer on the same hand would
  // take every press as well.
  engine::SceneObject* const mine[] = {ControllerPointer(true), ControllerPointer(false)};
  for (const auto* o : {&OculusQuestLeftController, &OculusQuestRightController, &OculusGoLeftController,
                        &OculusGoRightController, &OpenVRController}) {
    engine::SceneObject* pointer = o->get();
    // On a desktop the two own pointers are null and OpenVRController, so turning on shows that
    // one and hides the four others. An unset pointer may equal the null entry, but Show skips it.
    Show(pointer, on && (pointer == mine[0] || pointer == mine[1]));
  }
}

void OculusControllerHandler::CheckHandTracking() {
  const bool enabled = XRHands::HandTrackingEnabled();
  // Acts on changes alone, so between them the visibility set by the hand mode calls stands.
  if (enabled == handTrackingPreviouslyEnabled) return;
  handTrackingPreviouslyEnabled = enabled;
  if (enabled) {
    Show(HandLeft.get(), false);
    Show(HandRight.get(), false);
    ShowControllers(false);
    // gogoHandsActivated chooses between the two kinds of tracked hands: true shows GoGo and hides
    // Magnet, false does the reverse.
    Show(HandTrackingGoGoLeftModel.get(), gogoHandsActivated);
    Show(HandTrackingGoGoRightModel.get(), gogoHandsActivated);
    Show(HandTrackingMagnetLeftModel.get(), !gogoHandsActivated);
    Show(HandTrackingMagnetRightModel.get(), !gogoHandsActivated);
  } else {
    Show(HandLeft.get(), gogoHandsActivated);
    Show(HandRight.get(), gogoHandsActivated);
    ShowControllers(!gogoHandsActivated);
    Show(HandTrackingGoGoLeftModel.get(), false);
    Show(HandTrackingGoGoRightModel.get(), false);
    Show(HandTrackingMagnetLeftModel.get(), false);
    Show(HandTrackingMagnetRightModel.get(), false);
  }
}

void OculusControllerHandler::ActivateHandsIfNeeded() {
  if (!HandModeSetting()) return;
  if (XRHands::HandTrackingEnabled()) {
    Show(HandTrackingGoGoLeftModel.get(), true);
    Show(HandTrackingGoGoRightModel.get(), true);
    Show(HandTrackingMagnetLeftModel.get(), false);
    Show(HandTrackingMagnetRightModel.get(), false);
  } else {
    Show(HandLeft.get(), true);
    Show(HandRight.get(), true);
    ShowControllers(false);
  }
  // Kept for CheckHandTracking: if tracking is lost later, it shows HandLeft and HandRight instead
  // of the controllers.
  gogoHandsActivated = true;
}

void OculusControllerHandler::DeactivateHandsIfNeeded() {
  if (!HandModeSetting()) return;
  if (XRHands::HandTrackingEnabled()) {
    Show(HandTrackingGoGoLeftModel.get(), false);
    Show(HandTrackingGoGoRightModel.get(), false);
    Show(HandTrackingMagnetLeftModel.get(), true);
    Show(HandTrackingMagnetRightModel.get(), true);
  } else {
    Show(HandLeft.get(), false);
    Show(HandRight.get(), false);
    ShowControllers(true);
  }
  gogoHandsActivated = false;
}

}  // namespace devices
