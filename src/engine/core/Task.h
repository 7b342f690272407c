#pragma once
// Awaited tasks. A Task<T> coroutine starts at once (like a hot task) and always runs on the main
// thread: work for the pool is handed over with co_await RunOnPool(fn) (CPU work) or
// co_await RunOnIoPool(fn) (blocking network and file work), which come back to the main thread
// through MainThread::Post.
//
// Invariants:
//   1. A task's body, and every continuation of it, runs on the main thread.
//   2. Exceptions travel through co_await: the awaiting coroutine gets the exception rethrown.
//   3. A task that fails and is never awaited (nor its Result read) reports its exception once,
//      when its last reference goes away, through the unhandled-exception reporter.
//   4. An OnCompleted callback that throws is reported once; the other callbacks and the
//      awaiting coroutines still run.
//   5. Suspended task frames are tracked, so an engine shutting down destroys them (no leaks).
//   6. A task bound to an owner never resumes after its owner is destroyed (see below).
//
// Tasks bound to a component. A task started from a component method binds itself first:
//
//     Task<void> Door::OpenAsync() {
//       co_await OwnedBy(this);          // first statement: nothing above it may suspend
//       co_await Delay(500);
//       auto work = RunOnIoPool(Fetch);  // pool work never touches the component
//       auto body = co_await work;
//       label->text = body;              // safe: the component is alive here
//     }
//
// From then on every co_await of the task goes through a gate. When the owner is destroyed (at
// the end of the frame of its Destroy, before its OnDisable/OnDestroy), the task's frame is
// destroyed where it waits: its locals are freed, the body never resumes, and whatever it waited
// for finds the gate closed when it completes. The task itself then counts as cancelled: awaiting
// it throws OperationCanceledException (delivered with the next frame's posts) and it is never
// reported as unobserved. Helper coroutines of the same component that touch it after a
// suspension bind themselves too. What the task waited for still runs to its end: a wait that
// takes something (a semaphore slot) should also get a token the component cancels in OnDestroy. States: running -> suspended (at a gate) -> running ... ->
// finished (final suspend) or dropped (DropOwnedTasks, or a gate reached after the drop).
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

class Component;

// Where exceptions that nobody else catches end up (routines, timed calls, callbacks, unobserved
// tasks). The default logs them; the application reports them.
void SetUnhandledExceptionReporter(std::function<void(std::exception_ptr, const std::string& where)> fn);
void ReportUnhandled(std::exception_ptr e, const std::string& where);

// Runs fn; an exception is reported once (where) and goes no further.
template <typename F>
void RunGuarded(const char* where, F&& fn) noexcept {
  try {
    fn();
  } catch (...) {
    ReportUnhandled(std::current_exception(), where);
  }
}

// co_await OwnedBy(this) binds the running task to a component (see above).
struct OwnedBy {
  explicit OwnedBy(Component* c) : owner(c) {}
  Component* owner;
};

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

// Marks the state done and runs its OnCompleted callbacks (each guarded). Returns the awaiting
// coroutines, which the caller resumes.
std::vector<std::coroutine_handle<>> CompleteState(TaskStateBase& st);

// The link between a bound task and its owner.
struct TaskBinding {
  std::coroutine_handle<> frame;
  std::shared_ptr<TaskStateBase> state;
  bool running = true;  // false while suspended at a gate
  bool dropped = false;
  bool finished = false;
};
// Destroys the frame of a bound task whose owner is gone and cancels the task.
void DropOwnedTask(TaskBinding& b);
void DropOwnedTasks(std::vector<std::shared_ptr<TaskBinding>>& tasks);
// Records the binding on the component; false when the component is already going.
bool AttachOwnedTask(Component* owner, std::shared_ptr<TaskBinding> b);
// A small frame that, when resumed, resumes target unless the binding was dropped.
std::coroutine_handle<> MakeGate(std::shared_ptr<TaskBinding> b, std::coroutine_handle<> target);
void DestroyGate(std::coroutine_handle<> gate);

// Every task frame alive, so shutdown can destroy the suspended ones.
void RegisterTaskFrame(std::coroutine_handle<> h);
void UnregisterTaskFrame(std::coroutine_handle<> h);

struct TaskPromiseCommon {
  std::shared_ptr<TaskBinding> binding;
  // At each suspension of a bound task: false when the binding was dropped while it ran (the
  // frame is then destroyed and must not be touched).
  bool Suspending(std::coroutine_handle<> self) {
    if (!binding) return true;
    if (binding->dropped) {
      // Dropped while it ran: it goes no further. The frame is destroyed here.
      auto b = binding;
      b->running = false;
      b->frame = self;
      DropOwnedTask(*b);
      return false;
    }
    binding->running = false;
    return true;
  }
};

// Wraps every awaitable of a task, so a bound task waits behind a gate.
template <typename A>
struct GuardedAwaiter {
  A* inner;
  TaskPromiseCommon* promise;
  bool await_ready() { return inner->await_ready(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> h) {
    if (!promise->Suspending(h)) return std::noop_coroutine();
    std::coroutine_handle<> gate;
    if (promise->binding) gate = MakeGate(promise->binding, h);
    std::coroutine_handle<> target = gate ? gate : h;
    using R = decltype(inner->await_suspend(target));
    if constexpr (std::is_void_v<R>) {
      inner->await_suspend(target);
      return std::noop_coroutine();
    } else if constexpr (std::is_same_v<R, bool>) {
      if (inner->await_suspend(target)) return std::noop_coroutine();
      if (gate) {
        DestroyGate(gate);
        promise->binding->running = true;
      }
      return h;
    } else {
      return inner->await_suspend(target);
    }
  }
  decltype(auto) await_resume() { return inner->await_resume(); }
};

struct OwnerAwaiter {
  bool bound;
  TaskPromiseCommon* promise;
  bool await_ready() const noexcept { return bound; }
  // The owner is already gone: the task goes no further.
  void await_suspend(std::coroutine_handle<>) const noexcept {
    auto b = promise->binding;
    b->running = false;
    DropOwnedTask(*b);
  }
  void await_resume() const noexcept {}
};

template <typename State>
struct TaskFinalAwaiter {
  bool await_ready() const noexcept { return false; }
  template <typename P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
    std::shared_ptr<State> st = h.promise().state;
    if (auto& b = h.promise().binding) {
      b->finished = true;
      b->frame = {};
    }
    h.destroy();
    auto conts = CompleteState(*st);
    if (conts.empty()) return std::noop_coroutine();
    for (size_t i = 0; i + 1 < conts.size(); ++i) conts[i].resume();
    return conts.back();
  }
  void await_resume() const noexcept {}
};

template <typename T, typename Derived>
struct TaskPromiseBase : TaskPromiseCommon {
  std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
  TaskPromiseBase() { RegisterTaskFrame(Self()); }
  ~TaskPromiseBase() {
    if (binding) binding->frame = {};  // destroyed elsewhere (shutdown): nothing left to drop
    UnregisterTaskFrame(Self());
  }
  std::suspend_never initial_suspend() noexcept { return {}; }
  TaskFinalAwaiter<TaskState<T>> final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { state->error = std::current_exception(); }

  OwnerAwaiter await_transform(OwnedBy o) {
    if (!o.owner) throw std::invalid_argument("OwnedBy: no owner");
    if (binding) throw std::logic_error("OwnedBy: the task is already bound");
    binding = std::make_shared<TaskBinding>();
    binding->frame = Self();
    binding->state = state;
    return {AttachOwnedTask(o.owner, binding), this};
  }
  // The awaitable lives until the end of the co_await expression, so the wrapper keeps only its
  // address (and stays trivially destructible).
  template <typename A>
  GuardedAwaiter<std::remove_reference_t<A>> await_transform(A&& a) {
    static_assert(requires { a.await_ready(); }, "task awaitables expose await_ready/await_suspend/await_resume");
    return {&a, this};
  }

 private:
  std::coroutine_handle<> Self() {
    return std::coroutine_handle<Derived>::from_promise(static_cast<Derived&>(*this));
  }
};

// What Task<T> and Task<void> share: completion queries, callbacks and awaiting.
template <typename T, typename Derived>
class TaskBase {
 public:
  using State = TaskState<T>;

  TaskBase() = default;
  explicit TaskBase(std::shared_ptr<State> s) : state_(std::move(s)) {}

  static Derived FromException(std::exception_ptr e) {
    auto s = std::make_shared<State>();
    s->error = e;
    s->done = true;
    return Derived(s);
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
  // Called on the main thread when the task completes (at once if it already has). A callback
  // that throws is reported once and stops nothing else.
  void OnCompleted(std::function<void()> fn) const {
    if (IsCompleted()) RunGuarded("task OnCompleted", fn);
    else state_->onDone.push_back(std::move(fn));
  }

  bool await_ready() const noexcept { return !state_ || state_->done; }
  void await_suspend(std::coroutine_handle<> h) const { state_->continuations.push_back(h); }

 protected:
  // Marks the outcome as seen; rethrows the task's exception.
  void Observe() const {
    state_->observed = true;
    if (state_->error) std::rethrow_exception(state_->error);
  }
  void RequireCompleted() const {
    if (!IsCompleted()) throw std::logic_error("Task result read before completion");
  }
  std::shared_ptr<State> state_;
};

}  // namespace detail

template <typename T = void>
class [[nodiscard]] Task : public detail::TaskBase<T, Task<T>> {
  using Base = detail::TaskBase<T, Task<T>>;

 public:
  using State = typename Base::State;

  struct promise_type : detail::TaskPromiseBase<T, promise_type> {
    Task get_return_object() { return Task(this->state); }
    template <typename U>
    void return_value(U&& v) {
      this->state->value.emplace(std::forward<U>(v));
    }
  };

  Task() = default;
  explicit Task(std::shared_ptr<State> s) : Base(std::move(s)) {}

  static Task FromResult(T v) {
    auto s = std::make_shared<State>();
    s->value.emplace(std::move(v));
    s->done = true;
    return Task(s);
  }
  // The result of a completed task; rethrows its exception.
  T& Result() const {
    this->RequireCompleted();
    this->Observe();
    return *this->state_->value;
  }
  T await_resume() const {
    if (!this->state_) throw std::logic_error("awaiting an empty Task");
    this->Observe();
    return std::move(*this->state_->value);
  }
};

template <>
class [[nodiscard]] Task<void> : public detail::TaskBase<void, Task<void>> {
  using Base = detail::TaskBase<void, Task<void>>;

 public:
  using State = Base::State;

  struct promise_type : detail::TaskPromiseBase<void, promise_type> {
    Task get_return_object() { return Task(this->state); }
    void return_void() noexcept {}
  };

  Task() = default;
  explicit Task(std::shared_ptr<State> s) : Base(std::move(s)) {}

  static Task CompletedTask() {
    auto s = std::make_shared<State>();
    s->done = true;
    return Task(s);
  }
  void Result() const {
    RequireCompleted();
    Observe();
  }
  void await_resume() const {
    if (!state_) return;
    Observe();
  }
};

// Destroys every suspended task frame (engine shutdown); their awaiters never resume.
void DestroySuspendedTasks();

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
    for (auto& c : detail::CompleteState(*keep)) c.resume();
  }
  std::shared_ptr<detail::TaskState<T>> state_;
};

}  // namespace engine
