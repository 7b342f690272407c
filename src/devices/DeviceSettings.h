#pragma once
// The profile of the running device: everything that differs between desktops, phones and
// headsets is asked of it, never of the platform directly. One profile exists per run
// (DeviceSettings::Current); its controls object lives as long as it does.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "common/DeviceProfile.h"
#include "devices/BaseControls.h"
#include "devices/IControls.h"

namespace devices {

// What detection looks at. Running() reads the system, the XR layer and the scene; tests build
// their own.
struct DeviceEnvironment {
  std::string platform;          // e.g. "LinuxPlayer", "OSXPlayer", "Android", "IPhonePlayer"
  std::string deviceName;
  std::string deviceModel;       // the system's device model
  std::string xrDeviceModel;     // the XR layer's device model ("" on the flat desktop)
  std::string xrLoadedDeviceName;
  bool sceneHasPicoRig = false;  // an object named "Pico"
  bool sceneHasWaveRig = false;  // an object named "WaveVR"
  bool touchSupported = false;
  static DeviceEnvironment Running();
};

// The layers below read it as app::IDeviceProfile.
class DeviceSettings : public app::IDeviceProfile {
 public:
  enum class VRSupportKitEnum { Oculus = 0, Wave = 1, Pico = 2 };

  explicit DeviceSettings(std::string platform);
  explicit DeviceSettings(const DeviceEnvironment& env);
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
  // A desktop player (Windows, Linux, macOS), in VR or not.
  virtual bool IsDesktop() const { return false; }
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
  bool HasAccessToMicrophone() const override { return true; }
  void RequestAccessToMicrophone() {}

  // What differs per headset kit, asked here instead of switched on at the call site.
  // The camera rig to use: the kit's own on a headset, else the default one.
  template <typename T>
  T* ChooseCameraRig(T* defaultRig, T* picoRig, T* waveRig) const {
    switch (VRSupportKit()) {
      case VRSupportKitEnum::Pico: return picoRig;
      case VRSupportKitEnum::Wave: return waveRig;
      default: return defaultRig;
    }
  }
  // The Pico runtime brings its own event system.
  virtual bool UsesOwnEventSystem() const { return false; }
  // Tooltips show the Pico controller's buttons.
  virtual bool UsesPicoTooltips() const { return false; }

  // A new profile for the running device (first match of the detection rules). An unsupported
  // device is reported once per run and throws std::runtime_error("Unknwon device").
  static std::unique_ptr<DeviceSettings> GetDeviceSettings();
  static std::unique_ptr<DeviceSettings> GetDeviceSettings(const DeviceEnvironment& env);

  // Makes Current() the profile the layers below the devices read (app::DeviceProfile).
  // Start-up (main.cpp) and the test main call it.
  static void InstallAsDeviceProfile() noexcept;
  // Builds the run's profile and installs it as above; the main thread calls it at start-up,
  // before any pool task may read Current(). Idempotent.
  static DeviceSettings& Prepare();
  // The one profile of the run. On the main thread the first use detects it; off the main thread
  // it must have been prepared (throws std::logic_error otherwise).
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

}  // namespace devices

// The profile families; each includes this header for the base class.
#include "devices/MobileDeviceSettings.h"
#include "devices/OculusDeviceSettings.h"
#include "devices/PCSettings.h"
#include "devices/PicoDeviceSettings.h"
#include "devices/WaveDeviceSettings.h"
