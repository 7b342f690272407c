#include "engine/core/Task.h"

#include <mutex>
#include <unordered_set>

#include "engine/core/Log.h"

namespace engine {

namespace {
std::mutex g_reporterMutex;
std::function<void(std::exception_ptr, const std::string&)> g_reporter;

struct HandleHash {
  size_t operator()(std::coroutine_handle<> h) const noexcept { return std::hash<void*>()(h.address()); }
};
// Task frames are created and destroyed on the main thread only.
std::unordered_set<std::coroutine_handle<>, HandleHash>& Frames() {
  static std::unordered_set<std::coroutine_handle<>, HandleHash> frames;
  return frames;
}
bool g_destroying = false;
}  // namespace

void SetUnhandledExceptionReporter(std::function<void(std::exception_ptr, const std::string&)> fn) {
  std::lock_guard lock(g_reporterMutex);
  g_reporter = std::move(fn);
}

void ReportUnhandled(std::exception_ptr e, const std::string& where) {
  std::function<void(std::exception_ptr, const std::string&)> fn;
  {
    std::lock_guard lock(g_reporterMutex);
    fn = g_reporter;
  }
  if (fn) {
    try {
      fn(e, where);
      return;
    } catch (...) {
      // fall back to the log: the reporter must never take the caller down
    }
  }
  try {
    if (e) std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    Log::Error("Unhandled exception in {}: {}", where, ex.what());
  } catch (...) {
    Log::Error("Unhandled exception in {}", where);
  }
}

namespace detail {

TaskStateBase::~TaskStateBase() {
  if (error && !observed && !g_destroying) ReportUnhandled(error, "task");
}

void RegisterTaskFrame(std::coroutine_handle<> h) { Frames().insert(h); }
void UnregisterTaskFrame(std::coroutine_handle<> h) { Frames().erase(h); }

}  // namespace detail

void DestroySuspendedTasks() {
  g_destroying = true;
  auto& frames = Frames();
  while (!frames.empty()) {
    auto h = *frames.begin();
    frames.erase(frames.begin());
    h.destroy();
  }
  g_destroying = false;
}

}  // namespace engine
