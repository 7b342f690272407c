/*
 * Describes a Pico headset through fixed answers and hands out one controls object for input.
 * Reporting the Pico kit also makes the Oculus ray caster helpers leave canvases alone.
 */
#pragma once
// Pico headsets.
#include "devices/DeviceSettings.h"
#include "devices/PicoControls.h"

namespace devices {

class PicoDeviceSettings : public DeviceSettings {
 public:
  using DeviceSettings::DeviceSettings;
  bool IsVR() const override { return true; }
  bool SupportsEditorInVR() const override { return true; }
  std::string BuildType() const override { return "Pico"; }
  VRSupportKitEnum VRSupportKit() const override { return VRSupportKitEnum::Pico; }
  float UiZOffset() const override { return 6.5f; }
  IControls& Controls() override { return controls_; }
  bool SupportAdvancedGazeInteraction() const override { return true; }
  bool UsesOwnEventSystem() const override { return true; }
  bool UsesPicoTooltips() const override { return true; }

 private:
  // Holds touchpad state between calls, so it must live as long as the profile.
  PicoControls controls_;
};

}  // namespace devices
