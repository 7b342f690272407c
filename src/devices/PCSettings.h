#pragma once
// Desktop players: Windows and Linux (desktop VR through "OpenVR" once the user enters it), macOS.
#include "devices/DeviceSettings.h"
#include "devices/OculusControls.h"

namespace devices {

class PCSettings : public DeviceSettings {
 public:
  using DeviceSettings::DeviceSettings;
  int ParallelDownloadFiles() const override { return 4; }
  int ParallelDownloadVideos() const override { return 4; }
  bool IsStandalone() const override { return true; }
  bool IsDesktop() const override { return true; }
  // The N key went down this frame.
  bool ShouldSwitchScene() override;
};

// The Windows and Linux desktop profile (both platforms take it; IsWindows answers true on both).
class WindowsDeviceSettings : public PCSettings {
 public:
  using PCSettings::PCSettings;
  std::string BuildType() const override { return "Windows Standalone"; }
  bool IsWindows() const override { return true; }
  std::optional<std::string> XRDeviceName() const override { return "OpenVR"; }
  IControls& Controls() override { return controls_; }
  bool DisplayEnterVRButton() const override { return true; }
  // The mouse stands in for the controller while an experience is edited.
  bool SupportsEditorInVR() const override { return true; }

 private:
  OculusQuestControls controls_;
};

class MacDeviceSettings : public PCSettings {
 public:
  using PCSettings::PCSettings;
  std::string BuildType() const override { return "Mac Standalone"; }
  bool UseHiddenFileExtenstion() const override { return false; }
};

}  // namespace devices
