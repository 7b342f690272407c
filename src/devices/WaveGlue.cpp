/*
 * Connects the Wave runtime's controller and input module to the player's own pointer and gaze
 * state. The loader polls each frame until the runtime's controller object exists, equips it once,
 * and from the next frame on keeps the manager's display flags in step with gaze mode. A
 * disconnection or the loss of the controller object clears the initialized flag, which starts the
 * search again.
 */
#include "devices/WaveGlue.h"

#include "common/Config.h"
#include "common/Shell.h"
#include "devices/GazeHelper.h"
#include "devices/GazeStatusHandler.h"
#include "devices/VRMagnetScript.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/EventSystem.h"

namespace devices {

// Without a current event system, results is left as it was passed in.
void WaveInputModuleManager::RaycastAll(const engine::PointerEventData& data,
                                        std::vector<engine::RaycastResult>& results) {
  if (auto* system = engine::EventSystem::current()) system->RaycastAll(data, results);
}

WaveInputModuleManager* WaveInputModuleManager::Instance() {
  auto* engine = engine::Engine::Current();
  return engine ? engine->scene().FindObjectOfType<WaveInputModuleManager>() : nullptr;
}

}  // namespace devices

namespace devices {

namespace {
GazeStatusHandler* StatusOr(const std::shared_ptr<GazeStatusHandler>& s) {
  return s ? s.get() : GazeHelper::Status();
}
}  // namespace

void MorvelWaveControllerLoader::OnEnable() {
  if (GazeStatusHandler* status = StatusOr(_gazeStatusHandler)) {
    // The callback holds a handle and tests it, so a disconnection reported after this component
    // is gone does nothing.
    engine::Handle<MorvelWaveControllerLoader> self(this);
    onDisconnect_ = status->DisconnectControllerAction.Subscribe([self] {
      if (self) self->ResetInitializationFlag();
    });
  }
}

void MorvelWaveControllerLoader::OnDisable() { onDisconnect_.Unsubscribe(); }

void MorvelWaveControllerLoader::Update() {
  auto* engine = engine::Engine::Current();
  if (!engine) return;
  WaveInputModuleManager* manager = WaveInputModuleManager::Instance();
  // The runtime replaced the controller object: set the new one up.
  if (_waveControllerInitialized && !setUp_) _waveControllerInitialized = false;
  if (!_waveControllerInitialized) {
    auto* actions = engine->scene().FindObjectOfType<WaveAdaptiveControllerActions>();
    // The test for an existing pointer keeps a reconnected controller from getting a second one,
    // which would handle each press twice.
    if (actions && !actions->GetComponent<VRControllerScript>()) {
      if (manager) manager->AlwaysShowController = true;
      auto* pointer = actions->sceneObject()->AddComponent<VRMagnetControllerScript>();
      pointer->type = VRControllerTypeEnum::Wave;
      pointer->_gazeStatusHandler = _gazeStatusHandler;
      if (auto* shell = app::Shell::Scene()) shell->set_WaveController(sceneObject());
      setUp_ = actions->sceneObject();
      _waveControllerInitialized = true;
    } else if (actions) {
      // The pointer outlived the disconnection: set up again without a second pointer.
      if (manager) manager->AlwaysShowController = true;
      if (auto* shell = app::Shell::Scene()) shell->set_WaveController(sceneObject());
      setUp_ = actions->sceneObject();
      _waveControllerInitialized = true;
    }
    // While waiting, and in the frame of the setup itself, the display flags below are left alone.
    return;
  }
  if (!manager) return;
  GazeStatusHandler* status = StatusOr(_gazeStatusHandler);
  // With no gaze state to ask, the controller is shown.
  manager->ShowController = !(status && status->IsGazeEnabled());
  if (app::Config::InExperience()) {
    // The magnet pointer draws its own line in an experience. This update does not switch the two
    // flags back on afterwards.
    manager->ShowBeam = false;
    manager->ShowPointer = false;
  }
}

void MorvelWaveGazeDeactivation::Start() {
  auto* manager = GetComponent<WaveInputModuleManager>();
  // A manager on the same object takes precedence over the first one found in the scene.
  if (!manager) manager = WaveInputModuleManager::Instance();
  if (!manager) return;
  manager->OverrideSystemSettings = true;
  manager->inputModule = WaveInputModuleManager::InputModule::Controller;
}

}  // namespace devices
