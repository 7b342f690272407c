/*
 * Serves the current time from a replaceable source guarded by a mutex; the system clock answers
 * when no source is set.
 */
#include "engine/core/Clock.h"

#include <mutex>

namespace engine::Clock {

namespace {
std::mutex g_m;
std::function<TimePoint()> g_now;
}  // namespace

TimePoint UtcNow() {
  std::function<TimePoint()> fn;
  {
    std::lock_guard lock(g_m);
    // Copied so that the source runs outside the lock and may itself call Set or Reset.
    fn = g_now;
  }
  return fn ? fn() : std::chrono::system_clock::now();
}

void Set(std::function<TimePoint()> now) {
  std::lock_guard lock(g_m);
  g_now = std::move(now);
}

void Reset() { Set(nullptr); }

}  // namespace engine::Clock
