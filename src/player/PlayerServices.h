#pragma once
// What the player needs of its neighbours, each behind a small interface so a launch can run
// headless: the shell (online state, errors, leaving and launching experiences), the playback
// telemetry, and the platform's URL opener. The downloader's is content::IExperienceDownloader.
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Task.h"
#include "model/ExperienceEssentials.h"
#include "model/Topic.h"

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
  // Starts editing an experience (the editor's reload after a conflict, once the launch is left).
  virtual void EditExperience(const std::string& id, const std::string& language) = 0;
  // The launch-error page, with the error's headline and its detail (may be empty).
  virtual void DisplayError(const std::string& message, const std::string& moreInformation) = 0;
  // A launch asked to start in VR (a door followed in VR) switches into it once its first world is in.
  virtual void EnterVR() {}
  virtual void RemoveGUI() {}
  virtual void SetFloorVisible(bool /*visible*/) {}
};

// Playback events of a play, in the order they happen: one function per kind, so a kind the
// shell does not turn into telemetry does not compile.
class IPlaybackTelemetry {
 public:
  virtual ~IPlaybackTelemetry() = default;
  virtual void Referral() = 0;
  virtual void StartExperience() = 0;
  // After the world is entered: the player's LastWorld, CurrentWorld and WorldStep are set.
  virtual void ChangeWorld(const std::string& fromWorld, const std::string& toWorld) = 0;
  virtual void WinStar(const model::Topic& tag) = 0;
  // A bubble clicked (not a quiz answer, not a playback control).
  virtual void TopicClick(const model::Topic& tag) = 0;
  // A grabbed object dropped on a target of its own, or on another interactive tag.
  virtual void DropSuccess(const model::Topic& grabbed, const std::optional<std::string>& targetId) = 0;
  virtual void DropFail(const model::Topic& grabbed, const std::optional<std::string>& targetId) = 0;
  // The microphone tag uploads a recording under this id.
  virtual void StartPushingAudio(const model::Topic& tag, const std::string& recordId) = 0;
  virtual void Success() = 0;
  virtual void Failure() = 0;
  virtual void TryRestartClick() = 0;
  virtual void RestartClick() = 0;
  virtual void CloseSession(const std::string& launchId) = 0;
  virtual void TrackException(const std::exception& e) = 0;
};

// Sends nothing (a player without a shell).
class NoPlaybackTelemetry : public IPlaybackTelemetry {
 public:
  void Referral() override {}
  void StartExperience() override {}
  void ChangeWorld(const std::string&, const std::string&) override {}
  void WinStar(const model::Topic&) override {}
  void TopicClick(const model::Topic&) override {}
  void DropSuccess(const model::Topic&, const std::optional<std::string>&) override {}
  void DropFail(const model::Topic&, const std::optional<std::string>&) override {}
  void StartPushingAudio(const model::Topic&, const std::string&) override {}
  void Success() override {}
  void Failure() override {}
  void TryRestartClick() override {}
  void RestartClick() override {}
  void CloseSession(const std::string&) override {}
  void TrackException(const std::exception&) override {}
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

}  // namespace player
