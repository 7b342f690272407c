#pragma once
// A timed background job: a component on the main object whose Run the engine's timed calls
// invoke. A run that throws is logged and tracked as exception telemetry; the schedule goes on.
// Runs happen on the main thread between frames and end with the component.
#include "engine/core/Component.h"
#include "engine/json/TimeSpan.h"

namespace app {

class BaseScheduler : public engine::Component {
 public:
  // Runs the job at once (at the next invocation point), then every interval.
  void ScheduleAtInterval(engine::json::TimeSpan interval);
  // Runs the job once after invokeIn.
  void ScheduleOnce(engine::json::TimeSpan invokeIn);
  // Cancels every pending and repeating run.
  void StopScheduling();
  // IsInvoking() (from Component): a run is pending or repeating.

  // The job.
  virtual void Run() = 0;

 protected:
  void RunWrapper();

 private:
  static constexpr const char* kRunName = "RunWrapper";
};

}  // namespace app
