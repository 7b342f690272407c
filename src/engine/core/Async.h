#pragma once
// Awaitables for tasks: pool work, delays, and small combinators.
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "engine/core/Cancellation.h"
#include "engine/core/MainThread.h"
#include "engine/core/Task.h"
#include "engine/core/ThreadPool.h"

namespace engine {

namespace detail {
template <typename R>
struct PoolResult {
  std::optional<R> value;
  std::exception_ptr error;
};
template <>
struct PoolResult<void> {
  std::exception_ptr error;
};

template <typename F, typename R = std::invoke_result_t<F>>
struct PoolAwaiter {
  F fn;
  ThreadPool& (*pool)();
  std::shared_ptr<PoolResult<R>> result = std::make_shared<PoolResult<R>>();
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    pool().Submit([fn = std::move(fn), r = result, h]() mutable {
      try {
        if constexpr (std::is_void_v<R>) fn();
        else r->value.emplace(fn());
      } catch (...) {
        r->error = std::current_exception();
      }
      MainThread::Post([h] { h.resume(); });
    });
  }
  R await_resume() {
    if (result->error) std::rethrow_exception(result->error);
    if constexpr (!std::is_void_v<R>) return std::move(*result->value);
  }
};
}  // namespace detail

// co_await RunOnPool(fn): runs fn on the thread pool, resumes on the main thread with its result
// (or its exception). g++ 12 destroys temporaries inside a co_await expression wrongly: when fn
// captures anything with a destructor, bind the awaiter first: auto work = RunOnPool(fn); co_await work;
template <typename F>
auto RunOnPool(F fn) {
  return detail::PoolAwaiter<F>{std::move(fn), &ThreadPool::Shared};
}
// The same on the I/O pool: for work that blocks on the network or the disk.
template <typename F>
auto RunOnIoPool(F fn) {
  return detail::PoolAwaiter<F>{std::move(fn), &ThreadPool::SharedIo};
}

// Completes after the delay in unscaled engine time (main thread only); throws OperationCanceledException when the
// token is cancelled first.
Task<void> Delay(int milliseconds, CancellationToken token = {});

// Completes when every task has (rethrows the first failure after all ended).
Task<void> WhenAll(std::vector<Task<void>> tasks);
// Completes with the index of the first task to complete.
Task<int> WhenAny(std::vector<Task<void>> tasks);

}  // namespace engine
