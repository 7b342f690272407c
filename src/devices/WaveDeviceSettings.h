/*
 * Describes the Wave platform through fixed answers, apart from the controller count, which is
 * queried live. Input goes through one WaveControls held by value, so the reference from
 * Controls() lasts only as long as this settings object.
 */
#pragma once
// Vive Wave headsets.
#include "devices/DeviceSettings.h"
#include "devices/WaveControls.h"

namespace devices {

class WaveDeviceSettings : public DeviceSettings {
 public:
  using DeviceSettings::DeviceSettings;
  bool IsVR() const override { return true; }
  bool SupportsEditorInVR() const override { return true; }
  std::string BuildType() const override { return "Wave"; }
  // Connected controllers, right plus left.
  int NumberControllers() const override;
  VRSupportKitEnum VRSupportKit() const override { return VRSupportKitEnum::Wave; }
  float UiZOffset() const override { return 6.8f; }
  IControls& Controls() override { return controls_; }
  bool SupportAdvancedGazeInteraction() const override { return true; }

 private:
  WaveControls controls_;
};

}  // namespace devices
