#pragma once
// What the player needs of its neighbours, each behind a small interface so a launch can run
// headless: the shell (online state, errors, leaving and launching experiences), the playback
// telemetry, and the platform's URL opener. The downloader's is content::IExperienceDownloader.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Task.h"
#include "model/ExperienceEssentials.h"

namespace player {

// The shell's side of a running experience (the main component in the application).
class IPlayerHost {
 public:
  virtual ~IPlayerHost() = default;
  virtual bool IsOnline() const = 0;
  // Every way out of an experience ends here.
  virtual engine::Task<void> ExitExperienceAsync() = 0;
  // Tears the running experience down and launches another (an experience door).
  virtual void LaunchOtherExperience(const std::string& id, const std::string& language, bool cardboard) = 0;
  // The launch-error page.
  virtual void DisplayError(const std::string& message) = 0;
  virtual void RemoveGUI() {}
  virtual void SetFloorVisible(bool /*visible*/) {}
};

// Playback events of a play, in the order they happen.
class IPlaybackTelemetry {
 public:
  virtual ~IPlaybackTelemetry() = default;
  virtual void LaunchEvent(const std::string& type, const std::string& detail) = 0;
};

// Opens a web address in the system browser; only http and https reach it.
class IUrlOpener {
 public:
  virtual ~IUrlOpener() = default;
  virtual void Open(const std::string& url) = 0;
};

// The platform opener (xdg-open).
class SystemUrlOpener : public IUrlOpener {
 public:
  void Open(const std::string& url) override;
};

// http:// or https:// (any case) followed by a host; nothing else is handed to the opener.
bool IsWebUrl(const std::string& url);
// Experience ids and languages from a door become folder names: letters, digits, '-' and '_' only.
bool IsSafeExperienceKey(const std::string& text, bool allowEmpty);

}  // namespace player
