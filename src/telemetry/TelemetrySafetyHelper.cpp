#include "telemetry/TelemetrySafetyHelper.h"

#include "telemetry/TelemetryClient.h"

namespace telemetry {

void TelemetrySafetyHelper::SafeExecute(const std::function<void()>& action) noexcept {
  try {
    action();
  } catch (...) {
    // TrackException never throws: its own failure is dropped there.
    TelemetryClient::TrackException(std::current_exception());
  }
}

}  // namespace telemetry
