#pragma once
// Awaited tasks. A Task<T> coroutine starts at once (like a hot task) and always runs on the main
// thread: work for the pool is handed over with co_await RunOnPool(fn), which comes back to the
// main thread through MainThread::Post.
//
// Invariants:
//   - A task's body, and every continuation of it, runs on the main thread.
//   - Exceptions travel through co_await: the awaiting coroutine gets the exception rethrown.
//   - A task that fails and is never awaited (nor its Result read) reports its exception once,
//     when its last reference goes away, through the unobserved-exception handler.
//   - Suspended task frames are tracked, so an engine shutting down destroys them (no leaks).
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace engine {

namespace detail {

struct TaskStateBase {
  bool done = false;
  bool observed = false;
  std::exception_ptr error;
  std::vector<std::coroutine_handle<>> continuations;
  std::vector<std::function<void()>> onDone;
  ~TaskStateBase();
};

template <typename T>
struct TaskState : TaskStateBase {
  std::optional<T> value;
};
template <>
struct TaskState<void> : TaskStateBase {};

// Every task frame alive, so shutdown can destroy the suspended ones.
void RegisterTaskFrame(std::coroutine_handle<> h);
void UnregisterTaskFrame(std::coroutine_handle<> h);

template <typename State>
struct TaskFinalAwaiter {
  bool await_ready() const noexcept { return false; }
  template <typename P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
    std::shared_ptr<State> st = h.promise().state;
    st->done = true;
    auto conts = std::move(st->continuations);
    auto callbacks = std::move(st->onDone);
    h.destroy();
    for (auto& cb : callbacks) cb();
    if (conts.empty()) return std::noop_coroutine();
    for (size_t i = 0; i + 1 < conts.size(); ++i) conts[i].resume();
    return conts.back();
  }
  void await_resume() const noexcept {}
};

template <typename T, typename Derived>
struct TaskPromiseBase {
  std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
  TaskPromiseBase() { RegisterTaskFrame(std::coroutine_handle<Derived>::from_promise(static_cast<Derived&>(*this))); }
  ~TaskPromiseBase() { UnregisterTaskFrame(std::coroutine_handle<Derived>::from_promise(static_cast<Derived&>(*this))); }
  std::suspend_never initial_suspend() noexcept { return {}; }
  TaskFinalAwaiter<TaskState<T>> final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { state->error = std::current_exception(); }
};

}  // namespace detail

template <typename T = void>
class [[nodiscard]] Task {
 public:
  using State = detail::TaskState<T>;

  struct promise_type : detail::TaskPromiseBase<T, promise_type> {
    Task get_return_object() { return Task(this->state); }
    template <typename U>
    void return_value(U&& v) {
      this->state->value.emplace(std::forward<U>(v));
    }
  };

  Task() = default;
  explicit Task(std::shared_ptr<State> s) : state_(std::move(s)) {}

  static Task FromResult(T v) {
    auto s = std::make_shared<State>();
    s->value.emplace(std::move(v));
    s->done = true;
    return Task(s);
  }
  static Task FromException(std::exception_ptr e) {
    auto s = std::make_shared<State>();
    s->error = e;
    s->done = true;
    return Task(s);
  }

  bool valid() const { return static_cast<bool>(state_); }
  bool IsCompleted() const { return state_ && state_->done; }
  bool IsFaulted() const { return state_ && state_->done && state_->error; }
  bool IsCompletedSuccessfully() const { return IsCompleted() && !state_->error; }
  std::exception_ptr Exception() const {
    if (!state_) return nullptr;
    state_->observed = true;
    return state_->error;
  }
  // The result of a completed task; rethrows its exception.
  T& Result() const {
    if (!IsCompleted()) throw std::logic_error("Task result read before completion");
    state_->observed = true;
    if (state_->error) std::rethrow_exception(state_->error);
    return *state_->value;
  }
  // Called on the main thread when the task completes (at once if it already has).
  void OnCompleted(std::function<void()> fn) const {
    if (IsCompleted()) fn();
    else state_->onDone.push_back(std::move(fn));
  }

  bool await_ready() const noexcept { return !state_ || state_->done; }
  void await_suspend(std::coroutine_handle<> h) const { state_->continuations.push_back(h); }
  T await_resume() const {
    if (!state_) throw std::logic_error("awaiting an empty Task");
    state_->observed = true;
    if (state_->error) std::rethrow_exception(state_->error);
    return std::move(*state_->value);
  }

 private:
  std::shared_ptr<State> state_;
};

template <>
class [[nodiscard]] Task<void> {
 public:
  using State = detail::TaskState<void>;

  struct promise_type : detail::TaskPromiseBase<void, promise_type> {
    Task get_return_object() { return Task(this->state); }
    void return_void() noexcept {}
  };

  Task() = default;
  explicit Task(std::shared_ptr<State> s) : state_(std::move(s)) {}

  static Task CompletedTask() {
    auto s = std::make_shared<State>();
    s->done = true;
    return Task(s);
  }
  static Task FromException(std::exception_ptr e) {
    auto s = std::make_shared<State>();
    s->error = e;
    s->done = true;
    return Task(s);
  }

  bool valid() const { return static_cast<bool>(state_); }
  bool IsCompleted() const { return state_ && state_->done; }
  bool IsFaulted() const { return state_ && state_->done && state_->error; }
  bool IsCompletedSuccessfully() const { return IsCompleted() && !state_->error; }
  std::exception_ptr Exception() const {
    if (!state_) return nullptr;
    state_->observed = true;
    return state_->error;
  }
  void Result() const {
    if (!IsCompleted()) throw std::logic_error("Task result read before completion");
    state_->observed = true;
    if (state_->error) std::rethrow_exception(state_->error);
  }
  void OnCompleted(std::function<void()> fn) const {
    if (IsCompleted()) fn();
    else state_->onDone.push_back(std::move(fn));
  }

  bool await_ready() const noexcept { return !state_ || state_->done; }
  void await_suspend(std::coroutine_handle<> h) const { state_->continuations.push_back(h); }
  void await_resume() const {
    if (!state_) return;
    state_->observed = true;
    if (state_->error) std::rethrow_exception(state_->error);
  }

 private:
  std::shared_ptr<State> state_;
};

// Destroys every suspended task frame (engine shutdown); their awaiters never resume.
void DestroySuspendedTasks();

}  // namespace engine

namespace engine {

// A task completed by hand (main thread only).
template <typename T = void>
class TaskCompletionSource {
 public:
  TaskCompletionSource() : state_(std::make_shared<detail::TaskState<T>>()) {}
  Task<T> GetTask() const { return Task<T>(state_); }
  template <typename U = T>
  bool TrySetResult(U&& v) requires(!std::is_void_v<T>) {
    if (state_->done) return false;
    state_->value.emplace(std::forward<U>(v));
    Finish();
    return true;
  }
  bool TrySetResult() requires(std::is_void_v<T>) {
    if (state_->done) return false;
    Finish();
    return true;
  }
  bool TrySetException(std::exception_ptr e) {
    if (state_->done) return false;
    state_->error = e;
    Finish();
    return true;
  }
  bool IsCompleted() const { return state_->done; }

 private:
  void Finish() {
    auto keep = state_;
    keep->done = true;
    auto conts = std::move(keep->continuations);
    auto callbacks = std::move(keep->onDone);
    for (auto& cb : callbacks) cb();
    for (auto& c : conts) c.resume();
  }
  std::shared_ptr<detail::TaskState<T>> state_;
};

// Where exceptions that nobody else catches end up (routines, timed calls, callbacks, unobserved
// tasks). The default logs them; the application reports them.
void SetUnhandledExceptionReporter(std::function<void(std::exception_ptr, const std::string& where)> fn);
void ReportUnhandled(std::exception_ptr e, const std::string& where);

}  // namespace engine
