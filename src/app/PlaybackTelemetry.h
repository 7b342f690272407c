#pragma once
// The player's playback events as telemetry: each kind becomes its InsightsManager event, the
// gaze heat map of a world goes when the learner leaves it and when the session closes, and the
// xAPI duration event goes every 10 s from the start of the experience to its close. Main thread.
#include <optional>
#include <string>

#include "player/PlayerServices.h"

namespace player {
class ExperienceScript;
}

namespace app {

class PlaybackTelemetry : public player::IPlaybackTelemetry {
 public:
  void Referral() override;
  void StartExperience() override;
  void ChangeWorld(const std::string& fromWorld, const std::string& toWorld) override;
  void WinStar(const model::Topic& tag) override;
  void TopicClick(const model::Topic& tag) override;
  void DropSuccess(const model::Topic& grabbed, const std::optional<std::string>& targetId) override;
  void DropFail(const model::Topic& grabbed, const std::optional<std::string>& targetId) override;
  void StartPushingAudio(const model::Topic& tag, const std::string& recordId) override;
  void Success() override;
  void Failure() override;
  void TryRestartClick() override;
  void RestartClick() override;
  void CloseSession(const std::string& launchId) override;
  void TrackException(const std::exception& e) override;
};

// The xAPI duration event every 10 s of play, on the player component (so it stops with the
// player's own timed calls).
namespace DurationUpdates {
inline constexpr float IntervalSec = 10.0f;
inline constexpr const char* InvokeName = "xAPIDurationUpdate";
void Start(player::ExperienceScript& player);
void Stop(player::ExperienceScript& player);
}  // namespace DurationUpdates

// The gaze heat map of one world of the running launch; nothing before the first world.
void SendWorldHeatMap(const player::ExperienceScript& player, const std::optional<std::string>& worldId);

}  // namespace app
