#pragma once
// Vive Wave glue: the input-module manager the Wave runtime brings (which input module runs, its
// ray casts, whether the controller always shows), the controller input module's visibility, and
// the components that give the Wave controller the player's magnet pointer and keep the Wave
// runtime's own gaze input off.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/ui/EventData.h"

namespace devices {

class GazeStatusHandler;

class WaveInputModuleManager : public engine::Component {
 public:
  enum class InputModule { Gaze, Controller };
  bool OverrideSystemSettings = false;
  InputModule inputModule = InputModule::Gaze;
  bool AlwaysShowController = false;
  // The controller input module: whether it shows the controller, and its own beam and pointer.
  bool ShowController = true;
  bool ShowBeam = true;
  bool ShowPointer = true;

  // UI hits for a pointer, as the Wave input module casts them (the scene's event system).
  virtual void RaycastAll(const engine::PointerEventData& data, std::vector<engine::RaycastResult>& results);
  // The manager of the scene (the first one found).
  static WaveInputModuleManager* Instance();
};

// The Wave runtime's adaptive controller actions: the object that carries the controller.
class WaveAdaptiveControllerActions : public engine::Component {};

}  // namespace devices

namespace devices {

// Gives the Wave controller the player's magnet pointer once the runtime has made it, shows it
// only outside gaze mode, and sets it up again after a disconnection.
class MorvelWaveControllerLoader : public engine::Component {
 public:
  std::shared_ptr<GazeStatusHandler> _gazeStatusHandler;
  bool _waveControllerInitialized = false;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void ResetInitializationFlag() { _waveControllerInitialized = false; }

 private:
  engine::ScopedSubscription onDisconnect_;
  engine::Handle<engine::SceneObject> setUp_;  // the controller object set up last
};

// Keeps the Wave runtime's own gaze input off: the player's gaze mode is its own.
class MorvelWaveGazeDeactivation : public engine::Component {
 public:
  void Start() override;
};

}  // namespace devices
