/*
 * Drives a derived class's Run from the engine's timed calls, always through RunWrapper, so that
 * exceptions stop there.
 */
#include "common/BaseScheduler.h"

#include <exception>

#include "common/ErrorReport.h"
#include "engine/core/Log.h"

namespace app {

void BaseScheduler::ScheduleAtInterval(engine::json::TimeSpan interval) {
  // The first delay is zero; the interval counts between later runs.
  InvokeRepeating(kRunName, [this] { RunWrapper(); }, 0.0f, static_cast<float>(interval.TotalSeconds()));
}

void BaseScheduler::ScheduleOnce(engine::json::TimeSpan invokeIn) {
  Invoke(kRunName, [this] { RunWrapper(); }, static_cast<float>(invokeIn.TotalSeconds()));
}

// Without a name, the cancel is not limited to kRunName.
void BaseScheduler::StopScheduling() { CancelInvoke(); }

void BaseScheduler::RunWrapper() {
  try {
    Run();
  } catch (const std::exception& e) {
    engine::Log::Error("Scheduled job {} failed: {}", name(), e.what());
    app::ErrorReport::TrackException(e);
  } catch (...) {
    // There is no exception object to track here, so this case is only logged.
    engine::Log::Error("Scheduled job {} failed with an unknown error", name());
  }
}

}  // namespace app
