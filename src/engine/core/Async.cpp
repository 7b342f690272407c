/*
 * Suspends coroutines until a timer, a cancellation, another task or the next frame continues
 * them. Delay's timer and cancellation callbacks share one DelayState, and the first to run sets
 * resumed so that the other does nothing: a coroutine handle must not be resumed twice.
 */
#include "engine/core/Async.h"

#include "engine/core/Engine.h"

namespace engine {

namespace {
struct DelayState {
  std::coroutine_handle<> h;
  bool resumed = false;
  bool cancelled = false;
  uint64_t timerId = 0;
  CancellationRegistration reg;
};

struct DelayAwaiter {
  int ms;
  CancellationToken token;
  std::shared_ptr<DelayState> st;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    st->h = h;
    auto& e = Engine::Get();
    auto s = st;
    // A negative delay gets no timer, so only cancellation can end it; 1500 becomes 1.5 seconds.
    if (ms >= 0) {
      st->timerId = e.AddTimer(ms / 1000.0, [s] {
        if (s->resumed) return;
        s->resumed = true;
        s->reg.Dispose();
        s->h.resume();
      });
    }
    // Cancellation may come from any thread: hop to the main thread before resuming.
    st->reg = token.Register([s] {
      MainThread::Post([s] {
        if (s->resumed) return;
        s->resumed = true;
        s->cancelled = true;
        if (auto* eng = Engine::Current()) eng->CancelTimer(s->timerId);
        s->h.resume();
      });
    });
  }
  void await_resume() const noexcept {}
};
}  // namespace

Task<void> Delay(int milliseconds, CancellationToken token) {
  MORVEL_ASSERT_MAIN_THREAD("Delay");
  token.ThrowIfCancellationRequested();
  // Zero finishes without suspending, but only after the token has been checked.
  if (milliseconds == 0) co_return;
  auto st = std::make_shared<DelayState>();
  // A named awaiter: g++ 12 mishandles braced temporaries inside co_await.
  DelayAwaiter awaiter{milliseconds, token, st};
  co_await awaiter;
  if (st->cancelled) throw OperationCanceledException();
}

// Tasks are awaited in list order, so the exception kept is the first in the list, not the
// earliest in time.
Task<void> WhenAll(std::vector<Task<void>> tasks) {
  std::exception_ptr first;
  for (auto& t : tasks) {
    try {
      co_await t;
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

// Later completions find the result already set and change nothing. An empty list never completes.
Task<int> WhenAny(std::vector<Task<void>> tasks) {
  TaskCompletionSource<int> tcs;
  for (size_t i = 0; i < tasks.size(); ++i) {
    Task<void> t = tasks[i];
    t.OnCompleted([tcs, i, t] {
      t.Exception();  // the caller looks at the winner; the others are not "unobserved"
      const_cast<TaskCompletionSource<int>&>(tcs).TrySetResult(static_cast<int>(i));
    });
  }
  co_return co_await tcs.GetTask();
}

void NextFrame::await_suspend(std::coroutine_handle<> h) const {
  Engine::Get().PostNextFrame([h] { h.resume(); });
}

}  // namespace engine
