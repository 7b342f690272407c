#include "devices/DeviceSettings.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

#include "engine/input/Input.h"
#include "engine/render/Screen.h"

namespace devices {

namespace {

std::unique_ptr<DeviceSettings>& CurrentSlot() {
  static std::unique_ptr<DeviceSettings> profile;
  return profile;
}

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "Desktop";
  return name;
}

}  // namespace

DeviceSettings::DeviceSettings(std::string platform)
    : platform_(std::move(platform)),
      deviceName_(HostName()),
      deviceModel_("PC"),
      touchSupported_(engine::Input::touchSupported()) {}

DeviceSettings::~DeviceSettings() = default;

std::unique_ptr<DeviceSettings> DeviceSettings::GetDeviceSettings() {
  // This build runs on Linux desktops, which take the Windows desktop profile.
  return std::make_unique<WindowsDeviceSettings>("LinuxPlayer");
}

DeviceSettings& DeviceSettings::Current() {
  auto& slot = CurrentSlot();
  if (!slot) slot = GetDeviceSettings();
  return *slot;
}

void DeviceSettings::SetCurrentForTests(std::unique_ptr<DeviceSettings> profile) {
  CurrentSlot() = std::move(profile);
}

void DeviceSettings::ResetCurrent() { CurrentSlot().reset(); }

float MobileDeviceSettings::GetAspectRatio() {
  const int w = engine::Screen::width(), h = engine::Screen::height();
  if (w == 0 || h == 0) return 0.0f;
  return static_cast<float>(std::max(w, h)) / static_cast<float>(std::min(w, h));
}

bool PCSettings::ShouldSwitchScene() { return engine::Input::GetKeyDown(engine::KeyCode::N); }

}  // namespace devices
