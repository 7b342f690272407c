#pragma once
// Frame-resumed routines: C++20 coroutines started on a component with StartCoroutine.
//
// Invariants:
//   - A routine runs synchronously from StartCoroutine to its first co_await.
//   - A suspended routine is resumed only in the routine phase of a later frame than the one in
//     which it suspended (so every wait lasts at least one frame), once its condition holds.
//   - WaitForSeconds counts scaled time (Time::time), WaitForSecondsRealtime unscaled time.
//   - The engine owns every routine frame; a stopped routine is destroyed when it is not running.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace engine {

class Component;

struct WaitForSeconds {
  explicit WaitForSeconds(float s) : seconds(s) {}
  float seconds;
};
struct WaitForSecondsRealtime {
  explicit WaitForSecondsRealtime(float s) : seconds(s) {}
  float seconds;
};
// Waits until the next frame; in a Task it resumes at the start of the next frame.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const;
  void await_resume() const noexcept {}
};
struct WaitUntil {
  explicit WaitUntil(std::function<bool()> p) : pred(std::move(p)) {}
  std::function<bool()> pred;
};
struct WaitWhile {
  explicit WaitWhile(std::function<bool()> p) : pred(std::move(p)) {}
  std::function<bool()> pred;
};

namespace detail {
struct RoutineState;
}

class Routine;

// Refers to a started routine; stays valid (and reports done) after it ends.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::weak_ptr<detail::RoutineState> s) : state_(std::move(s)) {}
  // True once the routine ended, was stopped, or when the handle refers to nothing.
  bool done() const;
  std::shared_ptr<detail::RoutineState> lock() const { return state_.lock(); }

 private:
  std::weak_ptr<detail::RoutineState> state_;
};

namespace detail {

enum class WaitKind { None, Frame, Seconds, Realtime, Until, While, Child, Task };

struct RoutineState {
  std::coroutine_handle<> handle;
  Component* owner = nullptr;
  uint64_t id = 0;
  bool done = false;
  bool stopped = false;
  bool running = false;
  // what the routine waits for
  WaitKind wait = WaitKind::None;
  uint64_t waitFrame = 0;  // frame in which it suspended
  double wakeAt = 0;
  std::function<bool()> pred;
  std::shared_ptr<RoutineState> child;
};

template <typename Promise>
struct RoutineWait {
  Promise* p;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const noexcept {}
  void await_resume() const noexcept {}
};

}  // namespace detail

template <typename T>
class Task;

class Routine {
 public:
  struct promise_type {
    std::shared_ptr<detail::RoutineState> state = std::make_shared<detail::RoutineState>();
    std::exception_ptr error;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }

    detail::RoutineWait<promise_type> await_transform(WaitForSeconds w);
    detail::RoutineWait<promise_type> await_transform(WaitForSecondsRealtime w);
    detail::RoutineWait<promise_type> await_transform(NextFrame);
    detail::RoutineWait<promise_type> await_transform(WaitUntil w);
    detail::RoutineWait<promise_type> await_transform(WaitWhile w);
    // Runs a nested routine on the same owner and waits for its end.
    struct ChildAwait {
      bool ready;
      bool await_ready() const noexcept { return ready; }
      void await_suspend(std::coroutine_handle<>) const noexcept {}
      void await_resume() const noexcept {}
    };
    ChildAwait await_transform(Routine child);
    // Waits for a task to complete (its result or error stays with the task).
    template <typename T>
    ChildAwait await_transform(const Task<T>& task) {
      if (task.IsCompleted()) return {true};
      Task<T> copy = task;
      state->wait = detail::WaitKind::Task;
      state->pred = [copy] { return copy.IsCompleted(); };
      MarkSuspendFrame();
      return {false};
    }
    void MarkSuspendFrame();
  };

  Routine() = default;
  explicit Routine(std::coroutine_handle<promise_type> h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  std::coroutine_handle<promise_type> release() { return std::exchange(h_, {}); }
  explicit operator bool() const { return static_cast<bool>(h_); }

 private:
  std::coroutine_handle<promise_type> h_;
};

}  // namespace engine
