// The learner's running result of one launch: stars, success, completion and duration.
#include <algorithm>
#include <mutex>

#include "telemetry/xApi.h"

namespace telemetry {

namespace {

// The running result of one launch of one context.
struct Running {
  std::string key;
  xApiResult result;
};
std::mutex g_resultMutex;
std::optional<Running> g_running;

std::string LaunchKey(const xApiContext& c, const EventTelemetry& e) {
  auto launch = e.Properties.Find("launchId");
  return c.Endpoint.value_or("") + "\n" + c.Registration.value_or("") + "\n" + c.ActivityId.value_or("") + "\n" +
         c.Actor.dump() + "\n" + (launch && *launch ? **launch : std::string());
}

}  // namespace

xApiResult xApi::UpdatexAPIResult(const xApiContext& context, const EventTelemetry& event, const std::string& duration,
                                  const xApiPlayback& playback) {
  std::lock_guard lock(g_resultMutex);
  const std::string key = LaunchKey(context, event);
  // Each launch starts from a fresh result: a result carried over from an earlier launch would
  // count its stars again (raw above max, scaled above 1).
  if (!g_running || g_running->key != key) {
    Running r;
    r.key = key;
    if (playback.starableCount != 0) {
      r.result.max = playback.starableCount;
    } else {
      r.result.max = r.result.raw = r.result.scaled = 1;
    }
    g_running = std::move(r);
  }
  xApiResult& res = g_running->result;
  res.duration = duration;
  const std::string& name = event.Name;
  if (name == "Launch_CloseSession") {
    if (playback.starSuccessThreshold == 0 && !playback.finalSceneRequired) res.completion = true;
  } else if (name == "Launch_Failure") {
    res.completion = true;
  } else if (name == "Launch_Success") {
    res.success = res.completion = true;
  } else if (name == "Launch_WinStar") {
    res.raw = std::min(res.raw + 1, res.max);
    res.scaled = res.max == 0 ? 0 : std::clamp(res.raw / res.max, -1.0, 1.0);
  }
  return res;
}

void xApi::ResetResults() {
  std::lock_guard lock(g_resultMutex);
  g_running.reset();
}

}  // namespace telemetry
