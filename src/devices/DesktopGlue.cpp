/*
 * Settles headset or flat view when the desktop player starts, and keeps controller and reticle
 * visuals in step with the running state. Awake shows the loading panel and starts the probe,
 * which either picks the flat view itself or brings up the selector and waits for SelectMode.
 * LoadRoutine then fixes the profile and only afterwards calls LoadPlayerScene.
 */
#include "devices/DesktopGlue.h"

#include "common/Config.h"
#include "devices/DeviceSettings.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/xr/XR.h"

namespace devices {

void OpenVRSelection::Panels(bool selector) {
  if (Selector) Selector->SetActive(selector);
  if (Loading) Loading->SetActive(!selector);
}

void OpenVRSelection::Awake() {
  Panels(false);
  StartCoroutine(Probe());
}

engine::Routine OpenVRSelection::Probe() {
  if (!DeviceSettings::Current().IsWindows()) {
    engine::Log::Info("Not a desktop with headset support: the player starts in the flat view");
    SelectMode(false);
    co_return;
  }
  // Is a headset there? The XR layer loads a device at the next frame.
  if (engine::XR::loadedDeviceName().empty()) {
    engine::XR::LoadDeviceByName(DeviceName);
    co_await engine::NextFrame();
    engine::XR::Poll();
  }
  if (!engine::XR::isDevicePresent()) {
    engine::Log::Info("No headset answers: the player starts in the flat view");
    engine::XR::LoadDeviceByName("");
    SelectMode(false);
    co_return;
  }
  engine::Log::Info("A headset answers ({}): VR or this screen?", engine::XR::deviceModel());
  Panels(true);
  engine::XR::LoadDeviceByName("");
}

void OpenVRSelection::SelectMode(bool VRMode) {
  // The first choice wins. A second press, or one that follows the probe's own pick of the flat
  // view, is ignored, so the player scene is not loaded twice.
  if (started_) return;
  started_ = true;
  StartCoroutine(LoadRoutine(VRMode));
}

engine::Routine OpenVRSelection::LoadRoutine(bool VRMode) {
  Panels(false);
  DeviceSettings& profile = DeviceSettings::Current();
  bool vrFailed = false;
  if (VRMode) {
    engine::XR::set_enabled(true);
    engine::XR::LoadDeviceByName(DeviceName);
    co_await engine::WaitForSeconds(LoadWait);
    engine::XR::Poll();
    // Both tests must hold: the runtime can be loaded under the right name while no headset is
    // present.
    if (engine::XR::loadedDeviceName() == DeviceName && engine::XR::isDevicePresent()) {
      profile.set_IsVR(true);
      engine::XR::set_enabled(true);
    } else {
      // Flat view: nothing of VR stays switched on.
      vrFailed = true;
      profile.set_IsVR(false);
      engine::XR::set_enabled(false);
      engine::XR::LoadDeviceByName("");
      engine::Log::Warning("No VR device found");
    }
  } else {
    profile.set_IsVR(false);
  }
  // IsVR is final before this wait, so whatever LoadPlayerScene builds reads the settled profile.
  // loaded_ becomes true even when no callback is set.
  co_await engine::NextFrame();
  if (LoadPlayerScene) LoadPlayerScene(vrFailed);
  loaded_ = true;
}

namespace XRControllerHelper {
// Stops at the first node with a valid device; an empty list gives false.
bool IsAnyXRDeviceConnected(std::initializer_list<engine::XRNode> nodes) {
  for (engine::XRNode n : nodes)
    if (engine::XR::GetDeviceAtXRNode(n).isValid()) return true;
  return false;
}
}  // namespace XRControllerHelper

void XRControllerVisibilityHandler::Update() {
  // Leaving early keeps the visuals as the lock hid them. After unlocking, the next Update sets
  // them again from the connection.
  if (_isLocked) return;
  const bool connected = XRControllerHelper::IsAnyXRDeviceConnected({_xRController});
  if (_controllerModel) _controllerModel->sceneObject()->SetActive(connected);
  if (_controllerBeam) _controllerBeam->set_enabled(connected);
}

void XRControllerVisibilityHandler::LockControllerVisibilityAsInvisible() {
  _isLocked = true;
  if (_controllerModel) _controllerModel->sceneObject()->SetActive(false);
  if (_controllerBeam) _controllerBeam->set_enabled(false);
}

void XRReticleMenuDeactivation::Update() {
  if (reticleRenderer) reticleRenderer->set_enabled(app::Config::InExperience());
}

}  // namespace devices
