#pragma once
// The profile of the running device: everything that differs between desktops, phones and
// headsets is asked of it, never of the platform directly. One profile exists per run
// (DeviceSettings::Current); its controls object lives as long as it does.
#include <memory>
#include <optional>
#include <string>

#include "devices/BaseControls.h"
#include "devices/IControls.h"

namespace devices {

class DeviceSettings {
 public:
  enum class VRSupportKitEnum { Oculus = 0, Wave = 1, Pico = 2 };

  explicit DeviceSettings(std::string platform);
  virtual ~DeviceSettings();
  DeviceSettings(const DeviceSettings&) = delete;
  DeviceSettings& operator=(const DeviceSettings&) = delete;

  const std::string& Platform() const { return platform_; }
  const std::string& DeviceName() const { return deviceName_; }
  const std::string& DeviceModel() const { return deviceModel_; }

  virtual bool IsVR() const { return isVR_; }
  virtual void set_IsVR(bool value) { isVR_ = value; }
  virtual bool Supports6Dof() const { return false; }
  virtual bool SupportsHandMode() const { return false; }
  virtual bool SupportsEditorInVR() const { return false; }
  virtual std::string BuildType() const { return "Device"; }
  virtual int NumberControllers() const { return numberControllers_; }
  virtual void set_NumberControllers(int n) { numberControllers_ = n; }
  virtual int ParallelDownloadFiles() const { return 2; }
  virtual int ParallelDownloadVideos() const { return 2; }
  virtual VRSupportKitEnum VRSupportKit() const { return VRSupportKitEnum::Oculus; }
  virtual bool ShouldAskPermissions() const { return false; }
  virtual bool TouchSupported() const { return touchSupported_; }
  virtual float TouchSpeed() const { return 0.1f; }
  virtual float UiZOffset() const { return 6.0f; }
  virtual bool IsMobile() const { return false; }
  virtual bool DisplayBackButton() const { return false; }
  virtual bool IsStandalone() const { return false; }
  virtual bool IsWindows() const { return false; }
  virtual std::optional<std::string> XRDeviceName() const { return std::nullopt; }
  virtual bool IsMobileVR() const { return isMobileVR_; }
  virtual void set_IsMobileVR(bool value) { isMobileVR_ = value; }
  virtual IControls& Controls() { return baseControls_; }
  virtual bool SupportGyroscope() const { return false; }
  virtual bool SupportsHandTracking() const { return false; }
  virtual bool ShowTooltip() const { return true; }
  // Whether the scene-switch input happened (asked once per frame while switching is on).
  virtual bool ShouldSwitchScene() { return false; }
  virtual bool UseHiddenFileExtenstion() const { return true; }
  virtual bool DisplayEnterVRButton() const { return false; }
  virtual bool SupportAdvancedGazeInteraction() const { return false; }

  // Microphone access: true where no permission system applies.
  bool HasAccessToMicrophone() const { return true; }
  void RequestAccessToMicrophone() {}

  // A new profile for the running device.
  static std::unique_ptr<DeviceSettings> GetDeviceSettings();

  // The one profile of the run, detected at the first use.
  static DeviceSettings& Current();
  // Tests install another profile (or none: detect again at the next use).
  static void SetCurrentForTests(std::unique_ptr<DeviceSettings> profile);
  static void ResetCurrent();

 private:
  std::string platform_;
  std::string deviceName_;
  std::string deviceModel_;
  bool isVR_ = false;
  int numberControllers_ = 1;
  bool touchSupported_ = false;
  bool isMobileVR_ = false;
  BaseControls baseControls_;
};

// Phones and tablets: flat view with touch, an on-screen back button and phone VR.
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
  bool ShowTooltip() const override { return false; }
  bool DisplayEnterVRButton() const override { return true; }

  // The screen's long side over its short side; 0 when either is 0.
  static float GetAspectRatio();

 private:
  MobileControls mobileControls_;
};

// Desktop players.
class PCSettings : public DeviceSettings {
 public:
  using DeviceSettings::DeviceSettings;
  int ParallelDownloadFiles() const override { return 4; }
  int ParallelDownloadVideos() const override { return 4; }
  bool IsStandalone() const override { return true; }
  // The N key went down this frame.
  bool ShouldSwitchScene() override;
};

// Windows and Linux desktops: desktop VR through the "OpenVR" device once the user enters VR.
class WindowsDeviceSettings : public PCSettings {
 public:
  using PCSettings::PCSettings;
  std::string BuildType() const override { return "Windows Standalone"; }
  bool IsWindows() const override { return true; }
  std::optional<std::string> XRDeviceName() const override { return "OpenVR"; }
  bool DisplayEnterVRButton() const override { return true; }
};

}  // namespace devices
