/*
 * Passes the gaze heat maps' sender the world's id with the experience's group, title and ids.
 * Group and title stay unset without loaded experience data; a missing or empty world id, or
 * "Start_Experience", sends nothing.
 */
#include "app/PlaybackTelemetry.h"
#include "model/Experience.h"
#include "model/ExperienceEssentials.h"
#include "player/ExperienceScript.h"
#include "telemetry/HeatMap.h"

namespace app {

void SendWorldHeatMap(const player::ExperienceScript& p, const std::optional<std::string>& worldId) {
  if (!worldId || worldId->empty() || *worldId == "Start_Experience") return;
  const auto& data = p.CurrentExperienceData();
  std::optional<std::string> group, title;
  if (data && data->Experience) {
    group = data->Experience->GroupName;
    title = data->Experience->Title;
  }
  telemetry::GazeHeatMaps::Current().SendHeatMap(group, title, p.CurrentExperienceId, p.CurrentLaunchId, worldId);
}

}  // namespace app
