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

#include "common/DeviceProfile.h"
#include "common/PlayerSettings.h"
#include "engine/core/Object.h"

namespace player {
class ExperienceScript;
}
namespace content {
class DownloadQueue;
}

namespace app {

class MainScript;

// The playing experience as the layers below the player read it.
class IRunningExperience {
 public:
  virtual ~IRunningExperience() = default;
  virtual bool IsRunning() const = 0;
  virtual bool InExperienceLoading() const = 0;
  // The experience is being edited (the editor's component): the controller drives it.
  virtual bool IsEditing() const { return false; }
};

// A weak reference to the player's experience component, with its IRunningExperience view taken
// at the assignment (where the component's type is known), so the devices read it without the
// player.
class ExperienceSlot {
 public:
  template <typename U>
  ExperienceSlot& operator=(U* component) {
    handle_ = engine::Handle<player::ExperienceScript>(component);
    view_ = component;
    return *this;
  }
  template <typename U>
  ExperienceSlot& operator=(const engine::Handle<U>& component) {
    return *this = component.get();
  }
  ExperienceSlot& operator=(std::nullptr_t) {
    reset();
    return *this;
  }
  player::ExperienceScript* get() const { return handle_.get(); }
  player::ExperienceScript* operator->() const { return get(); }
  bool alive() const { return handle_.alive(); }
  explicit operator bool() const { return alive(); }
  void reset() {
    handle_.reset();
    view_ = nullptr;
  }
  // none once the component is gone.
  const IRunningExperience* view() const { return alive() ? view_ : nullptr; }
  // False when no experience plays.
  bool InExperienceLoading() const {
    const IRunningExperience* running = view();
    return running && running->InExperienceLoading();
  }
  const engine::Handle<player::ExperienceScript>& handle() const { return handle_; }

 private:
  engine::Handle<player::ExperienceScript> handle_;
  const IRunningExperience* view_ = nullptr;
};

struct Config {
  // A new GUID (36-character hyphenated text) drawn at the first use; identifies this run.
  static const std::string& ApplicationSessionId();
  static std::string version;
  static std::string OS;
  static constexpr int recordFrequency = 44100;

  // The shell's own; the layers below ask the shell through common/Shell.h.
  static engine::Handle<MainScript> mainScript;
  static ExperienceSlot experienceScript;
  static engine::Handle<content::DownloadQueue> downloadQueue;

  // The settings of this run; none before the main component loads them.
  static std::shared_ptr<const PlayerSettings> settings();
  static void set_settings(PlayerSettings settings);
  // Main thread: applies the change to a copy of the current settings and publishes it.
  static void UpdateSettings(const std::function<void(PlayerSettings&)>& change);

  // The device profile (devices::DeviceSettings), detected at the first use and kept for the run.
  static const IDeviceProfile& DeviceSettings();
  static bool VRDeviceConnected();
  // The state is Experience or ExperienceVR and the experience component reports its start.
  static bool InExperience();
  static bool IsUserAuthenticated();
  static bool IsOnlineAndUserAuthenticated();
  static bool IsOnlineAndAuthenticated();

  // Forgets the settings, the component slots and the shell's interfaces (tests).
  static void Reset();
};

}  // namespace app
