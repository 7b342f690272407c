/*
 * Chooses the device profile that fits the running platform and publishes it for the whole
 * process. Prepare collects a DeviceEnvironment, GetDeviceSettings picks the subclass from it, and
 * the result is kept in Owner while readers go through g_current. Once it is published, Current
 * may be called from other threads, but the first build belongs to the main thread. Replacing or
 * resetting the profile clears the pointer before the owned object is destroyed.
 */
#include "devices/DeviceSettings.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <mutex>
#include <stdexcept>

#include "engine/core/Engine.h"
#include "engine/core/MainThread.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/platform/DeviceInfo.h"
#include "engine/xr/XR.h"
#include "telemetry/ErrorManager.h"

namespace devices {

namespace {

// The profile is published once built; pool tasks read it through the atomic pointer.
std::unique_ptr<DeviceSettings>& Owner() {
  static std::unique_ptr<DeviceSettings> profile;
  return profile;
}
// The release stores pair with the acquire loads, so a thread that sees the pointer also sees the
// finished profile behind it.
std::atomic<DeviceSettings*> g_current{nullptr};
std::atomic<bool> g_unsupportedReported{false};

std::string Lower(std::string s) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char can hold for non-ASCII bytes.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Without a running engine the answer is false, so the environment can still be gathered.
bool SceneHas(const char* name) {
  auto* engine = engine::Engine::Current();
  return engine && engine->scene().Find(name) != nullptr;
}

}  // namespace

DeviceEnvironment DeviceEnvironment::Running() {
  engine::LinuxDeviceInfo info;
  DeviceEnvironment env;
  // This build runs on Linux desktops.
  env.platform = "LinuxPlayer";
  env.deviceName = info.deviceName();
  env.deviceModel = info.deviceModel();
  env.xrDeviceModel = engine::XR::deviceModel();
  env.xrLoadedDeviceName = engine::XR::loadedDeviceName();
  env.sceneHasPicoRig = SceneHas("Pico");
  env.sceneHasWaveRig = SceneHas("WaveVR");
  env.touchSupported = engine::Input::touchSupported();
  return env;
}

// Fills in only platform, device and touch data; the XR names and rig flags keep their defaults,
// so neither the XR layer nor the scene is asked.
DeviceSettings::DeviceSettings(std::string platform)
    : DeviceSettings([&] {
        DeviceEnvironment env;
        env.platform = std::move(platform);
        engine::LinuxDeviceInfo info;
        env.deviceName = info.deviceName();
        env.deviceModel = info.deviceModel();
        env.touchSupported = engine::Input::touchSupported();
        return env;
      }()) {}

DeviceSettings::DeviceSettings(const DeviceEnvironment& env)
    : platform_(env.platform),
      deviceName_(env.deviceName),
      deviceModel_(env.deviceModel),
      touchSupported_(env.touchSupported) {}

DeviceSettings::~DeviceSettings() = default;

std::unique_ptr<DeviceSettings> DeviceSettings::GetDeviceSettings() {
  return GetDeviceSettings(DeviceEnvironment::Running());
}

// The order of the tests decides the result. Desktop platforms go by platform name alone, whatever
// headset or rig is found. Quest comes before the broader "oculus" search, which would otherwise
// take a Quest with that word in its device model for a Go. The plain mobile profile comes last,
// because a headset may report a mobile platform too.
std::unique_ptr<DeviceSettings> DeviceSettings::GetDeviceSettings(const DeviceEnvironment& env) {
  const std::string& p = env.platform;
  if (p == "OSXEditor" || p == "OSXPlayer") return std::make_unique<MacDeviceSettings>(env);
  if (p == "WindowsPlayer" || p == "WindowsEditor" || p == "LinuxPlayer" || p == "LinuxEditor")
    return std::make_unique<WindowsDeviceSettings>(env);
  if (OculusQuestDeviceSettings::IsQuestModel(env.xrDeviceModel)) return std::make_unique<OculusQuestDeviceSettings>(env);
  const std::string model = Lower(env.deviceModel);
  // Either source is enough: the model "Mi VR" matches even when no XR device is loaded.
  if (model.find("oculus") != std::string::npos || model.find("mi vr") != std::string::npos ||
      Lower(env.xrLoadedDeviceName).find("oculus") != std::string::npos)
    return std::make_unique<OculusGoDeviceSettings>(env);
  if (env.sceneHasPicoRig) return std::make_unique<PicoDeviceSettings>(env);
  if (env.sceneHasWaveRig || Lower(env.xrDeviceModel) == "vr test mock") return std::make_unique<WaveDeviceSettings>(env);
  if (MobileDeviceSettings::IsMobilePlatform(p)) return MobileDeviceSettings::GetMobileDeviceSettings(env);
  // Readers ask again after a failure; one report per run is enough.
  if (!g_unsupportedReported.exchange(true)) telemetry::ErrorManager::Report("Unsupported application platform " + p);
  throw std::runtime_error("Unknwon device");
}

namespace {
// Installed as a function rather than a pointer, so the profile is looked up when asked for and a
// replaced one is picked up.
const app::IDeviceProfile& CurrentProfile() { return DeviceSettings::Current(); }
}  // namespace

void DeviceSettings::InstallAsDeviceProfile() noexcept { app::DeviceProfile::Install(&CurrentProfile); }

DeviceSettings& DeviceSettings::Prepare() {
  InstallAsDeviceProfile();
  if (auto* p = g_current.load(std::memory_order_acquire)) return *p;
  auto& owner = Owner();
  // If the choice throws, neither the owner nor g_current has changed, so the next call to Current
  // tries again.
  owner = GetDeviceSettings();
  g_current.store(owner.get(), std::memory_order_release);
  return *owner;
}

DeviceSettings& DeviceSettings::Current() {
  if (auto* p = g_current.load(std::memory_order_acquire)) return *p;
  // Building reads the scene and input and changes Owner without a lock, so other threads may only
  // read a profile that is already published.
  if (!engine::MainThread::IsMainThread())
    throw std::logic_error("the device profile is read off the main thread before it was prepared");
  return Prepare();
}

void DeviceSettings::SetCurrentForTests(std::unique_ptr<DeviceSettings> profile) {
  // Clearing the pointer first keeps new readers off the profile about to be destroyed. References
  // handed out earlier dangle afterwards, so no task may still be using one. With a null argument
  // the next Current on the main thread builds the real profile.
  g_current.store(nullptr, std::memory_order_release);
  Owner() = std::move(profile);
  g_current.store(Owner().get(), std::memory_order_release);
}

void DeviceSettings::ResetCurrent() {
  g_current.store(nullptr, std::memory_order_release);
  Owner().reset();
  // Lets an unsupported platform be reported once more after the reset.
  g_unsupportedReported.store(false);
}

}  // namespace devices
