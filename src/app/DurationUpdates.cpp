/*
 * Sends a duration event every IntervalSec, the first after one full interval; starting again
 * cancels the earlier repeat, so events do not double.
 */
#include "app/PlaybackTelemetry.h"
#include "player/ExperienceScript.h"
#include "telemetry/InsightsManager.h"

namespace app {

void DurationUpdates::Start(player::ExperienceScript& player) {
  player.CancelInvoke(InvokeName);
  player.InvokeRepeating(
      InvokeName, [] { telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::DurationUpdate); },
      IntervalSec, IntervalSec);
}

void DurationUpdates::Stop(player::ExperienceScript& player) { player.CancelInvoke(InvokeName); }

}  // namespace app
