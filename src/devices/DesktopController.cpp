#include "devices/DesktopController.h"

#include "common/Config.h"
#include "devices/DeviceSettings.h"
#include "devices/OculusGlue.h"
#include "devices/VRControllerScript.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/xr/XR.h"
#include "engine/xr/desktop/DesktopBackend.h"

namespace devices {

namespace {
bool g_active = false;
bool g_forced = false;

// Editing asks for the controller; a desktop headset in VR has its own.
bool Wanted() {
  DeviceSettings& profile = DeviceSettings::Current();
  if (!profile.IsDesktop() || profile.IsVR()) return false;
  if (g_forced) return true;
  const app::IRunningExperience* running = app::Config::experienceScript.view();
  return running && running->IsEditing();
}
}  // namespace

bool DesktopControllerStandIn::Active() { return g_active; }
void DesktopControllerStandIn::Force(bool on) { g_forced = on; }

void DesktopControllerStandIn::OnEnable() {
  engine::Engine* engine = engine::Engine::Current();
  if (!engine || hook_) return;
  engine::Handle<DesktopControllerStandIn> self = this;
  hook_ = engine->AddPollHook([self] {
    if (self) self->Follow();
  });
}

void DesktopControllerStandIn::OnDisable() {
  if (engine::Engine* engine = engine::Engine::Current(); engine && hook_) engine->RemoveHook(hook_);
  hook_ = 0;
  Switch(false);
}

void DesktopControllerStandIn::OnDestroy() { Switch(false); }

void DesktopControllerStandIn::Switch(bool on) {
  if (on == g_active) return;
  g_active = on;
  engine::XR::desktop().SetControllerSimulation(on);
  if (on) return;
  // What the mouse held is let go: no pointer keeps a grab the user can no longer release.
  for (auto* pointer : sceneObject()->GetComponentsInChildren<VRControllerScript>(true)) pointer->ForceUngrip();
}

void DesktopControllerStandIn::Follow() {
  const bool on = Wanted();
  if (on) {
    // The ray leaves the eye: its pose in the rig's space is the tracking-space view.
    for (engine::Transform* child : transform().children()) {
      auto* camera = child->sceneObject()->GetComponent<engine::Camera>();
      if (!camera) continue;
      engine::XR::desktop().mouseSource().SetView({child->localPosition(), child->localRotation()},
                                                   camera->fieldOfView);
      break;
    }
  }
  Switch(on);
}

}  // namespace devices
