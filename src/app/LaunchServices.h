#pragma once
// What the main component's launch calls of the other subsystems and of the platform, one
// operation per launch step. The default forwards to the real classes; tests substitute a fake
// that records the calls.
#include <memory>
#include <string>
#include <vector>

#include "common/ApplicationState.h"
#include "common/PlayerSettings.h"
#include "engine/core/Task.h"
#include "telemetry/InsightsManager.h"

namespace identity {
class DeviceManager;
}

namespace app {

class SubsystemWiring;

class LaunchServices {
 public:
  LaunchServices();
  virtual ~LaunchServices();

  // At start: the hooks between subsystems (downloads, identity, telemetry), kept until the
  // services go.
  virtual void ConnectSubsystems();

  // At creation.
  virtual PlayerSettings LoadSettings();

  // At start.
  virtual void InitializeDatabases();

  // At the first frame, in launch order.
  virtual void SetEyeTextureResolutionScale(float scale);
  virtual void SendUIEvent(telemetry::InsightsManager::UIEventType type);
  virtual void RequestPermissions(const std::vector<std::string>& permissions);
  virtual void RegisterDeepLinks();
  virtual void SetPortraitWithAutoRotation();
  virtual void CreateStorageFolders();
  virtual void InitSoundService();
  virtual void SetRunInBackground(bool run);
  virtual void SetSimulateMouseWithTouches(bool simulate);
  virtual void SetConnectionLimit(int perServer);
  virtual void EnableXR(bool enable);
  virtual std::string LoadedXRDeviceName();
  virtual void LoadXRDevice(const std::string& name);
  virtual engine::Task<void> MigrateDataIfNeededAsync();
  virtual engine::Task<void> DecompressAssetsIfNeededAsync();
  virtual engine::Task<void> TryLoadStoredDevice(identity::DeviceManager& deviceManager);
  virtual engine::Task<bool> TryAutoLoginAsync(bool useRefreshToken, bool returnToLanding, bool logBackAfterCode);
  virtual void StartDataSynchronization();

  // Phones: landscape-left in Experience, unchanged in ExperienceVR, automatic rotation otherwise.
  virtual void ApplyScreenOrientation(ApplicationState state);

  // At destruction.
  virtual void UnregisterDeepLinks();

 private:
  std::unique_ptr<SubsystemWiring> wiring_;
};

}  // namespace app
