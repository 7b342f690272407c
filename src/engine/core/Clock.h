#pragma once
// Wall-clock time, replaceable in tests.
#include <chrono>
#include <functional>

namespace engine {

namespace Clock {
using TimePoint = std::chrono::system_clock::time_point;
TimePoint UtcNow();
void Set(std::function<TimePoint()> now);
void Reset();
}  // namespace Clock

}  // namespace engine
