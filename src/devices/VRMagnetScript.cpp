/*
 * Decides when the magnet pointers show their line, sphere and model, and turns trigger or pinch
 * input into clicks and releases. The controller variant selects by ray and carries the radial
 * menu. The hand variant tries touch before the ray and records which one was used in
 * selectionIsRaycast, so its SearchHit has to run before SelectionEnter in a frame. Hiding wins
 * over every request to show something.
 */
#include "devices/VRMagnetScript.h"

#include "common/Config.h"
#include "common/Shell.h"
#include "devices/DesktopController.h"
#include "devices/DeviceSettings.h"
#include "devices/GazeHelper.h"
#include "devices/GazeStatusHandler.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"

namespace devices {

namespace {
bool LeftHand(VRControllerTypeEnum t) {
  return t == VRControllerTypeEnum::HandTrackingLeft || t == VRControllerTypeEnum::HandLeft;
}
bool AnyPinch(bool left) {
  for (int f = 0; f < 5; ++f)
    if (XRHands::IsPinching(left, f)) return true;
  return false;
}
}  // namespace

void VRMagnetScript::SetLineVisibility() {
  if ((DeviceSettings::Current().IsVR() || DesktopControllerStandIn::Active()) && !hideController) SetLine(!app::Config::experienceScript.InExperienceLoading());
  // Tested last so that a held object keeps the line off whatever the test above decided.
  if (GrabbedHit) SetLine(false);
}

void VRMagnetScript::SelectionEnter() { Hover(CurrentHit.get()); }

void VRMagnetControllerScript::Start() {
  VRMagnetScript::Start();
  // The editor's radial menu rides on the controller, hidden until the editor opens it.
  if (engine::SceneObject* menu = engine::Instantiate(RadialMenuTemplate, &transform())) {
    // A failed instantiation leaves RadialMenu unset and the pointer works without a menu.
    RadialMenu = menu;
    if (auto* controllerMenu = menu->GetComponent<IControllerMenu>()) {
      controllerMenu->Initialize(this);
      controllerMenu->Hide();
    }
    menu->SetActive(false);
  }
}

void VRMagnetControllerScript::SelectionEnter() {
  if (!hideController) ShowSphere(true);
  VRMagnetScript::SelectionEnter();
}

void VRMagnetControllerScript::SetLineModel(bool value) {
  if (hideController) {
    SetLine(false);
    if (Model) Model->SetActive(false);
    ShowSphere(false);
    return;
  }
  SetLine(value);
  // The sphere is only switched off here; SelectionEnter shows it again once something is hit.
  if (!value) ShowSphere(false);
  if (Model) {
    // The object stays active even when value is false, and just its renderer follows value.
    Model->SetActive(true);
    if (auto* r = Model->GetComponent<engine::MeshRenderer>()) r->set_enabled(value);
  }
}

bool VRMagnetControllerScript::IsButtonUnclicked() { return DeviceSettings::Current().Controls().GetInputUp(type, true); }
bool VRMagnetControllerScript::IsButtonClicked() { return DeviceSettings::Current().Controls().GetInputDown(type, true); }

void VRMagnetControllerScript::SetLineVisibilityHandTracking() {
  if (XRHands::HandTrackingEnabled()) {
    SetLine(false);
    ShowSphere(false);
  }
}

void VRMagnetHandScript::SelectionEnter() {
  // After a touch no ray was cast this frame, so the sphere would still be at the end of an
  // earlier one.
  if (selectionIsRaycast && !hideController) ShowSphere(true);
  VRMagnetScript::SelectionEnter();
}

void VRMagnetHandScript::SetLineModel(bool value) {
  if (hideController) {
    SetLine(false);
    ShowSphere(false);
    return;
  }
  SetLine(value);
  if (!value) ShowSphere(false);
}

std::pair<bool, engine::Collider*> VRMagnetHandScript::SearchHit(float size) {
  auto touched = BoxSearch(size);
  if (touched.first) {
    selectionIsRaycast = false;
    return touched;
  }
  selectionIsRaycast = true;
  return RaySearch();
}

bool VRMagnetHandScript::IsButtonClicked() {
  if (prevGrip) return false;
  // Only an index pinch presses, while the release below waits until none of the five fingers
  // pinches. As long as prevGrip is set, a held pinch gives no second click.
  prevGrip = XRHands::IsPinching(LeftHand(type), 1);
  return prevGrip;
}

bool VRMagnetHandScript::IsButtonUnclicked() {
  prevGrip = XRHands::IsPinching(LeftHand(type), 1);
  return !AnyPinch(LeftHand(type));
}

void VRMagnetHandScript::SetLineVisibilityHandTracking() {
  GazeStatusHandler* status = Status();
  // Gaze mode also switches the line off; a missing gaze state counts as gaze being off.
  if (!(XRHands::HandTrackingEnabled() && XRHands::HighConfidence(LeftHand(type))) ||
      (status && status->IsGazeEnabled())) {
    SetLine(false);
    ShowSphere(false);
  }
}

engine::Vector3 VRMagnetHandScript::GetControllerForward() {
  const engine::Vector3 f = XRHands::PointerPoseForward(LeftHand(type));
  if (auto* shell = app::Shell::Scene())
    if (engine::SceneObject* rig = shell->Camera()) return rig->transform().rotation() * f;
  return f;
}

}  // namespace devices
