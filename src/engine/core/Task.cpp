/*
 * Holds the untemplated half of tasks: error reporting, completion, gates, dropping and the frame
 * registry. When a bound task waits, the awaited operation gets a gate from MakeGate instead of
 * the task's own handle, and GateBody passes the resume on unless DropOwnedTask came first. Gates
 * and tasks register their frames alike, so DestroySuspendedTasks can free whatever still waits.
 */
#include "engine/core/Task.h"

#include <mutex>
#include <unordered_set>

#include "engine/core/Cancellation.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"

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

// The gate between a bound task and what it waits for.
struct Gate {
  struct promise_type {
    promise_type() { detail::RegisterTaskFrame(std::coroutine_handle<promise_type>::from_promise(*this)); }
    ~promise_type() { detail::UnregisterTaskFrame(std::coroutine_handle<promise_type>::from_promise(*this)); }
    Gate get_return_object() { return Gate{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    // A gate that has run frees itself; DestroyGate is for one that was never resumed.
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }
  };
  std::coroutine_handle<promise_type> h;
};

Gate GateBody(std::shared_ptr<detail::TaskBinding> b, std::coroutine_handle<> target) {
  // After a drop, target points to a destroyed frame and must not be touched. Otherwise running is
  // set before the resume, so a drop during the run only marks the binding.
  if (!b->dropped) {
    b->running = true;
    target.resume();
  }
  co_return;
}
}  // namespace

void SetUnhandledExceptionReporter(std::function<void(std::exception_ptr, const std::string&)> fn) {
  std::lock_guard lock(g_reporterMutex);
  g_reporter = std::move(fn);
}

void ReportUnhandled(std::exception_ptr e, const std::string& where) {
  std::function<void(std::exception_ptr, const std::string&)> fn;
  {
    // Copied under the lock and called outside it, so a reporter may itself call these functions
    // without deadlock.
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

std::vector<std::coroutine_handle<>> CompleteState(TaskStateBase& st) {
  // Set before the callbacks run, so an OnCompleted added by one of them runs at once instead of
  // joining a list already taken.
  st.done = true;
  auto conts = std::move(st.continuations);
  auto callbacks = std::move(st.onDone);
  st.continuations.clear();
  st.onDone.clear();
  for (auto& cb : callbacks) RunGuarded("task OnCompleted", cb);
  return conts;
}

void DropOwnedTask(TaskBinding& b) {
  b.dropped = true;
  // A running task is dropped at its next suspension.
  if (b.running || b.finished || !b.frame) return;
  // Clearing the frame first makes a second drop return early. The caller must hold a reference to
  // the binding, because destroying the frame releases the promise's own.
  auto frame = std::exchange(b.frame, {});
  std::shared_ptr<TaskStateBase> st = b.state;
  frame.destroy();
  if (!st || st->done) return;
  st->error = std::make_exception_ptr(OperationCanceledException("The task's owner was destroyed."));
  st->observed = true;
  // Later awaiters see the cancellation at once, while those already waiting are resumed by the
  // post.
  st->done = true;
  // Whoever awaits it hears of it with the next frame's posts, not inside the destroy phase.
  MainThread::Post([st] {
    for (auto& c : CompleteState(*st)) c.resume();
  });
}

void DropOwnedTasks(std::vector<std::shared_ptr<TaskBinding>>& tasks) {
  auto all = std::move(tasks);
  tasks.clear();
  for (auto& b : all) DropOwnedTask(*b);
}

std::coroutine_handle<> MakeGate(std::shared_ptr<TaskBinding> b, std::coroutine_handle<> target) {
  return GateBody(std::move(b), target).h;
}

void DestroyGate(std::coroutine_handle<> gate) { gate.destroy(); }

void RegisterTaskFrame(std::coroutine_handle<> h) { Frames().insert(h); }
void UnregisterTaskFrame(std::coroutine_handle<> h) { Frames().erase(h); }

}  // namespace detail

void DestroySuspendedTasks() {
  g_destroying = true;
  auto& frames = Frames();
  while (!frames.empty()) {
    // Destroying a frame can destroy others through its locals, and each unregisters itself, so
    // the loop starts again from begin() rather than keep an iterator.
    auto h = *frames.begin();
    frames.erase(frames.begin());
    h.destroy();
  }
  g_destroying = false;
}

}  // namespace engine
