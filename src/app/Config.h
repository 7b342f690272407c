#pragma once
// Process-wide configuration and state that every subsystem reads.
//
// The settings are published as immutable snapshots: readers on any thread take the current one
// with Config::settings() (read at the moment of use, never cached); the main thread changes
// them with UpdateSettings (copy, change, publish), so a pool thread never sees a half-written
// object.
#include <functional>
#include <memory>
#include <string>

#include "app/PlayerSettings.h"
#include "engine/core/Object.h"

namespace player {
class ExperienceScript;
}
namespace content {
class DownloadQueue;
}
namespace devices {
class DeviceSettings;
}

namespace app {

class MainScript;

struct Config {
  // A new GUID (36-character hyphenated text) drawn at the first use; identifies this run.
  static const std::string& ApplicationSessionId();
  static std::string version;
  static std::string OS;
  static constexpr int recordFrequency = 44100;

  static engine::Handle<MainScript> mainScript;
  static engine::Handle<player::ExperienceScript> experienceScript;
  static engine::Handle<content::DownloadQueue> downloadQueue;

  // The settings of this run; none before the main component loads them.
  static std::shared_ptr<const PlayerSettings> settings();
  static void set_settings(PlayerSettings settings);
  // Main thread: applies the change to a copy of the current settings and publishes it.
  static void UpdateSettings(const std::function<void(PlayerSettings&)>& change);

  // The device profile, created on first use and kept for the run.
  static devices::DeviceSettings& DeviceSettings();
  static bool VRDeviceConnected();
  static bool InExperience();
  static bool IsUserAuthenticated();
  static bool IsOnlineAndUserAuthenticated();
  static bool IsOnlineAndAuthenticated();

  // Forgets the settings and the component slots (tests).
  static void Reset();
};

}  // namespace app
