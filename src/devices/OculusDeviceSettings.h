#pragma once
// Oculus headsets: the Go (and any Oculus-runtime headset that is not a Quest) and the Quest.
#include <cstdint>

#include "devices/DeviceSettings.h"
#include "devices/OculusControls.h"

namespace devices {

class OculusDeviceSettings : public DeviceSettings {
 public:
  using DeviceSettings::DeviceSettings;
  bool IsVR() const override { return true; }
  bool SupportsEditorInVR() const override { return true; }
  bool SupportAdvancedGazeInteraction() const override { return true; }
  // True once per change of the system volume level, never at level 0. The main loop asks every
  // frame of an experience; the first frame after a pause in asking (an experience starting)
  // only primes the stored level, so the level an experience starts at is no key press.
  bool ShouldSwitchScene() override;
  void PrimeVolume();

 private:
  float volume_ = 0;
  int64_t lastAskedFrame_ = -2;
};

class OculusGoDeviceSettings : public OculusDeviceSettings {
 public:
  using OculusDeviceSettings::OculusDeviceSettings;
  std::string BuildType() const override { return "Oculus Go"; }
  // Connected remotes, right plus left.
  int NumberControllers() const override;
  IControls& Controls() override { return controls_; }

 private:
  OculusGoControls controls_;
};

class OculusQuestDeviceSettings : public OculusDeviceSettings {
 public:
  using OculusDeviceSettings::OculusDeviceSettings;
  bool Supports6Dof() const override { return true; }
  bool SupportsHandMode() const override { return true; }
  std::string BuildType() const override { return "Oculus Quest"; }
  int NumberControllers() const override { return 2; }
  IControls& Controls() override { return controls_; }
  bool SupportsHandTracking() const override { return true; }

  // Quest models: "Oculus Quest" and the later ones whose model begins with it ("Oculus Quest 2"),
  // in any case.
  static bool IsQuestModel(const std::string& model);

 private:
  OculusQuestControls controls_;
};

}  // namespace devices
