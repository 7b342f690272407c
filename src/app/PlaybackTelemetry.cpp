/*
 * Forwards playback events to InsightsManager::LaunchEvent, filling only the arguments an event
 * has data for. Starting, leaving a world and closing also read the current player from Config:
 * the start begins the repeating duration event, the other two send a heat map first, and the
 * close stops the repetition. Apart from the close, events are still launched when no player
 * exists.
 */
#include "app/PlaybackTelemetry.h"

#include "common/Config.h"
#include "engine/core/Log.h"
#include "model/Experience.h"
#include "model/ExperienceEssentials.h"
#include "player/ExperienceScript.h"
#include "telemetry/InsightsManager.h"
#include "telemetry/TelemetryClient.h"

namespace app {

namespace {

using D = telemetry::InsightsManager::DataType;
using IM = telemetry::InsightsManager;

player::ExperienceScript* Player() { return Config::experienceScript.get(); }

// Turns an empty string into an absent value, so the event carries no language rather than a blank
// one.
std::optional<std::string> NonEmpty(const std::string& s) {
  if (s.empty()) return std::nullopt;
  return s;
}

// The grabbed tag with the target's id as data (present, null when there is no target).
void Drop(D kind, const model::Topic& grabbed, const std::optional<std::string>& targetId) {
  // The arguments are positional: six empty ones put the id ninth, the same place
  // StartPushingAudio uses for its record id.
  IM::LaunchEvent(kind, &grabbed, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                  targetId);
}

}  // namespace

void PlaybackTelemetry::Referral() { IM::LaunchEvent(D::referral); }

void PlaybackTelemetry::StartExperience() {
  IM::LaunchEvent(D::StartExperience);
  if (auto* p = Player()) DurationUpdates::Start(*p);
}

void PlaybackTelemetry::ChangeWorld(const std::string& fromWorld, const std::string&) {
  // Sent before the event and for the world being left; the destination is not used.
  if (auto* p = Player()) SendWorldHeatMap(*p, fromWorld);
  IM::LaunchEvent(D::ChangeWorld);
}

void PlaybackTelemetry::WinStar(const model::Topic& tag) { IM::LaunchEvent(D::WinStar, &tag); }
void PlaybackTelemetry::TopicClick(const model::Topic& tag) { IM::LaunchEvent(D::TopicClick, &tag); }
void PlaybackTelemetry::DropSuccess(const model::Topic& grabbed, const std::optional<std::string>& targetId) {
  Drop(D::DropSuccess, grabbed, targetId);
}
void PlaybackTelemetry::DropFail(const model::Topic& grabbed, const std::optional<std::string>& targetId) {
  Drop(D::DropFail, grabbed, targetId);
}
void PlaybackTelemetry::StartPushingAudio(const model::Topic& tag, const std::string& recordId) {
  IM::LaunchEvent(D::StartPushingAudio, &tag, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                  std::nullopt, recordId);
}
void PlaybackTelemetry::Success() { IM::LaunchEvent(D::Success); }
void PlaybackTelemetry::Failure() { IM::LaunchEvent(D::Failure); }
void PlaybackTelemetry::TryRestartClick() { IM::LaunchEvent(D::TryRestartClick); }
void PlaybackTelemetry::RestartClick() { IM::LaunchEvent(D::RestartClick); }

void PlaybackTelemetry::CloseSession(const std::string& launchId) {
  auto* p = Player();
  // Without a player nothing is sent, not even the close event.
  if (!p) return;
  DurationUpdates::Stop(*p);
  SendWorldHeatMap(*p, p->CurrentWorld);
  std::optional<std::string> group, title;
  // Group and title stay absent when the experience data is not there.
  if (const auto& data = p->CurrentExperienceData(); data && data->Experience) {
    group = data->Experience->GroupName;
    title = data->Experience->Title;
  }
  // A launch id given by the caller wins; an empty one falls back to the player's CurrentLaunchId.
  IM::LaunchEvent(D::CloseSession, nullptr, std::nullopt, group, title, p->CurrentExperienceId, NonEmpty(p->language),
                  launchId.empty() ? p->CurrentLaunchId : std::optional<std::string>(launchId));
}

void PlaybackTelemetry::TrackException(const std::exception& e) { telemetry::TelemetryClient::TrackException(e); }

}  // namespace app
