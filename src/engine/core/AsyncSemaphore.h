#pragma once
// Counting semaphore usable from tasks (WaitAsync resumes on the main thread) and from pool
// threads (Wait blocks). Waiters are served in arrival order.
#include <condition_variable>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "engine/core/Cancellation.h"
#include "engine/core/Task.h"

namespace engine {

class AsyncSemaphore {
 public:
  explicit AsyncSemaphore(int initialCount, int maxCount = 1 << 30);
  ~AsyncSemaphore();
  AsyncSemaphore(const AsyncSemaphore&) = delete;
  AsyncSemaphore& operator=(const AsyncSemaphore&) = delete;

  // true when a slot was taken, false on time-out (timeoutMs < 0: no time-out);
  // throws OperationCanceledException when the token is cancelled first.
  Task<bool> WaitAsync(int timeoutMs = -1, CancellationToken token = {});
  bool Wait(int timeoutMs = -1, CancellationToken token = {});
  void Release(int count = 1);
  int CurrentCount() const;

  struct Waiter;

 private:
  friend struct WaitAwaiter;
  bool TryTakeOrEnqueue(const std::shared_ptr<Waiter>& w);
  bool Remove(const std::shared_ptr<Waiter>& w);  // false when no longer queued

  mutable std::mutex m_;
  int count_;
  int max_;
  std::deque<std::shared_ptr<Waiter>> waiters_;
};

class SemaphoreFullException : public std::runtime_error {
 public:
  SemaphoreFullException() : std::runtime_error("Adding the specified count to the semaphore would cause it to exceed its maximum count.") {}
};

}  // namespace engine
