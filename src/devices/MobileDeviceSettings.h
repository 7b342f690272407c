#pragma once
// Phones and tablets: flat view with touch, gyroscope look, an on-screen back button and phone VR.
#include "devices/DeviceSettings.h"

namespace devices {

class MobileDeviceSettings : public DeviceSettings {
 public:
  using DeviceSettings::DeviceSettings;
  bool IsVR() const override { return false; }
  int NumberControllers() const override { return 0; }
  bool ShouldAskPermissions() const override { return true; }
  bool TouchSupported() const override { return true; }
  float TouchSpeed() const override { return 0.2f; }
  bool IsMobile() const override { return true; }
  bool DisplayBackButton() const override { return true; }
  std::optional<std::string> XRDeviceName() const override { return "cardboard"; }
  IControls& Controls() override { return mobileControls_; }
  bool SupportGyroscope() const override;
  bool ShowTooltip() const override { return false; }
  bool DisplayEnterVRButton() const override { return true; }

  // An iOS profile for "IPhonePlayer", an Android one for "Android"; any other platform throws
  // std::invalid_argument("Unknwon mobile platform").
  static std::unique_ptr<DeviceSettings> GetMobileDeviceSettings(const DeviceEnvironment& env);
  static bool IsMobilePlatform(const std::string& platform);

  // The screen's long side over its short side; 0 when either is 0.
  static float GetAspectRatio();

 private:
  MobileControls mobileControls_;
};

class AndroidDeviceSettings : public MobileDeviceSettings {
 public:
  using MobileDeviceSettings::MobileDeviceSettings;
};

class IosDeviceSettings : public MobileDeviceSettings {
 public:
  using MobileDeviceSettings::MobileDeviceSettings;
  bool UseHiddenFileExtenstion() const override { return false; }
};

}  // namespace devices
