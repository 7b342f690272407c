/*
 * Maps the running device profile to the UI ray caster an object needs and to the controller
 * object the editor works with. The profile is read afresh on each call and nothing is cached, so
 * objects set up earlier keep their state if the profile changes later.
 */
#include "devices/DeviceHelper.h"

#include "common/Config.h"
#include "common/Shell.h"
#include "devices/DesktopController.h"
#include "devices/DeviceSettings.h"
#include "devices/OculusGlue.h"
#include "devices/OculusRaycaster.h"
#include "devices/PicoGlue.h"
#include "devices/WaveGlue.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/ui/GraphicRaycaster.h"

namespace devices {

namespace DeviceHelper {

void EnableRightRaycaster(engine::SceneObject* gameObject) {
  if (!gameObject) return;
  DeviceSettings& profile = DeviceSettings::Current();
  if (!profile.IsVR()) {
    // An OVRRaycaster can turn up among the graphic ray casters, so the cast filters it out and
    // leaves its enabled state as it was. The Pico case below filters in the same way.
    for (auto* r : gameObject->GetComponents<engine::GraphicRaycaster>())
      if (!dynamic_cast<OVRRaycaster*>(r)) r->set_enabled(true);
    return;
  }
  switch (profile.VRSupportKit()) {
    case DeviceSettings::VRSupportKitEnum::Oculus: EnableIfExists<OVRRaycaster>(gameObject); break;
    case DeviceSettings::VRSupportKitEnum::Wave: EnableIfExists<WaveInputModuleManager>(gameObject); break;
    case DeviceSettings::VRSupportKitEnum::Pico:
      for (auto* r : gameObject->GetComponents<engine::GraphicRaycaster>())
        if (!dynamic_cast<OVRRaycaster*>(r)) r->set_enabled(true);
      if (auto* box = gameObject->GetComponent<engine::BoxCollider>()) box->set_enabled(false);
      break;
  }
}

}  // namespace DeviceHelper

namespace ControllerHelper {

// Returns null when there is no shell, or on the Oculus kit when the rig or its handler is absent,
// so callers must check the result.
engine::SceneObject* GetMainControllerObject() {
  auto* shell = app::Shell::Scene();
  if (!shell) return nullptr;
  DeviceSettings& profile = DeviceSettings::Current();
  // The kit alone decides here, without asking IsVR, so a flat desktop on the Oculus kit also gets
  // its controller object.
  switch (profile.VRSupportKit()) {
    case DeviceSettings::VRSupportKitEnum::Pico: return shell->PicoMainController();
    case DeviceSettings::VRSupportKitEnum::Wave: return shell->WaveController();
    case DeviceSettings::VRSupportKitEnum::Oculus: break;
  }
  engine::SceneObject* rig = shell->OculusCameraRig();
  auto* handler = rig ? rig->GetComponent<OculusControllerHandler>() : nullptr;
  if (!handler) return nullptr;
  // Desktop is tested before the headset model, and Quest is what remains when neither test holds.
  if (profile.IsDesktop()) return handler->OpenVRController.get();
  if (OculusControllerHandler::IsOculusGo()) return handler->OculusGoRightController.get();
  return handler->OculusQuestRightController.get();
}

bool IsControllerDriven() { return DeviceSettings::Current().IsVR() || DesktopControllerStandIn::Active(); }

}  // namespace ControllerHelper

}  // namespace devices
