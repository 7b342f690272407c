#include "app/LaunchServices.h"

#include <filesystem>

#include "app/DeepLink.h"
#include "app/SubsystemWiring.h"
#include "content/migration/DecompressAssetsFiles.h"
#include "content/migration/MigrationHelper.h"
#include "content/db/Databases.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Log.h"
#include "engine/xr/XR.h"
#include "identity/AuthenticationHelper.h"
#include "identity/DeviceManager.h"
#include "player/SoundManager.h"
#include "telemetry/TelemetryClient.h"

namespace app {

LaunchServices::LaunchServices() = default;
LaunchServices::~LaunchServices() = default;

void LaunchServices::ConnectSubsystems() {
  if (!wiring_) wiring_ = std::make_unique<SubsystemWiring>();
  // Telemetry sends for real from here on.
  SubsystemWiring::InstallSinks();
}

PlayerSettings LaunchServices::LoadSettings() {
  // Only the settings page writes the file; a first run keeps the defaults in memory.
  return PlayerSettings::LoadForRun(PlayerSettings::DefaultFile());
}

void LaunchServices::InitializeDatabases() { content::Databases::InitializeAtStart(); }

void LaunchServices::SetEyeTextureResolutionScale(float scale) { engine::XR::set_eyeTextureResolutionScale(scale); }

void LaunchServices::SendUIEvent(telemetry::InsightsManager::UIEventType type) {
  telemetry::InsightsManager::UIEvent(type);
}

// Desktop platforms have no runtime permissions to ask for.
void LaunchServices::RequestPermissions(const std::vector<std::string>& /*permissions*/) {}

// Deep links arrive on the command line; their handler comes with deep-link support.
void LaunchServices::RegisterDeepLinks() { DeepLinking::Manager::Register(); }
void LaunchServices::UnregisterDeepLinks() { DeepLinking::Manager::Unregister(); }

// Only phones rotate.
void LaunchServices::SetPortraitWithAutoRotation() {}
void LaunchServices::ApplyScreenOrientation(ApplicationState /*state*/) {}

void LaunchServices::CreateStorageFolders() {
  std::filesystem::create_directories(content::StorageHelper::ExperiencesDirectory());
  std::filesystem::create_directories(content::StorageHelper::ThumbnailsDirectory());
  content::StorageHelper::RemoveStaleTemporaries();
}

// The five effect sounds and the players' container, at the first frame.
void LaunchServices::InitSoundService() { player::SoundManager::Init(); }

// A desktop window keeps running in the background; there are no touches to turn into mouse
// input; each request has its own connection.
void LaunchServices::SetRunInBackground(bool /*run*/) {}
void LaunchServices::SetSimulateMouseWithTouches(bool /*simulate*/) {}
void LaunchServices::SetConnectionLimit(int /*perServer*/) {}

// The XR layer (an OpenXR runtime where one answers).
void LaunchServices::EnableXR(bool enable) { engine::XR::set_enabled(enable); }
// A device that is loaded but shows nothing (its session could not be made, or the runtime ended
// it) is no loaded device: the shell then says so and stays on the flat view.
std::string LaunchServices::LoadedXRDeviceName() {
  return engine::XR::isDevicePresent() ? engine::XR::loadedDeviceName() : std::string();
}
void LaunchServices::LoadXRDevice(const std::string& name) { engine::XR::LoadDeviceByName(name); }

engine::Task<void> LaunchServices::MigrateDataIfNeededAsync() { return content::MigrationHelper::MigrateDataIfNeededAsync(); }

engine::Task<void> LaunchServices::DecompressAssetsIfNeededAsync() {
  return content::DecompressAssetsFiles::DecompressAssetsIfNeededAsync();
}

engine::Task<void> LaunchServices::TryLoadStoredDevice(identity::DeviceManager& deviceManager) {
  return deviceManager.TryLoadStoredDevice();
}

engine::Task<bool> LaunchServices::TryAutoLoginAsync(bool useRefreshToken, bool returnToLanding, bool logBackAfterCode) {
  return identity::AuthenticationHelper::TryAutoLoginAsync(useRefreshToken, returnToLanding, logBackAfterCode);
}

void LaunchServices::StartDataSynchronization() { telemetry::TelemetryClient::StartDataSynchronization(); }

}  // namespace app
