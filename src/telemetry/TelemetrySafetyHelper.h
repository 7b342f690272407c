#pragma once
// Runs telemetry building so that nothing reaches the caller: a failure becomes exception
// telemetry, and a failure of that is dropped.
#include <functional>

namespace telemetry {

struct TelemetrySafetyHelper {
  static void SafeExecute(const std::function<void()>& action) noexcept;
};

}  // namespace telemetry
