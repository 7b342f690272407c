/*
 * Chooses the iOS or Android profile from the environment's platform name and reads gyroscope
 * support and screen shape from the engine.
 */
#include "devices/MobileDeviceSettings.h"

#include <algorithm>
#include <stdexcept>

#include "engine/input/Input.h"
#include "engine/render/Screen.h"

namespace devices {

bool MobileDeviceSettings::SupportGyroscope() const { return engine::Input::supportsGyroscope(); }

bool MobileDeviceSettings::IsMobilePlatform(const std::string& platform) {
  return platform == "Android" || platform == "IPhonePlayer";
}

std::unique_ptr<DeviceSettings> MobileDeviceSettings::GetMobileDeviceSettings(const DeviceEnvironment& env) {
  if (env.platform == "IPhonePlayer") return std::make_unique<IosDeviceSettings>(env);
  if (env.platform == "Android") return std::make_unique<AndroidDeviceSettings>(env);
  throw std::invalid_argument("Unknwon mobile platform");
}

float MobileDeviceSettings::GetAspectRatio() {
  const int w = engine::Screen::width(), h = engine::Screen::height();
  if (w == 0 || h == 0) return 0.0f;
  // Long over short makes the result independent of rotation: 1080x1920 and 1920x1080 both give
  // about 1.78. The casts keep the division from truncating to 1.
  return static_cast<float>(std::max(w, h)) / static_cast<float>(std::min(w, h));
}

}  // namespace devices
