/*
 * A counting semaphore whose blocking Wait and awaitable WaitAsync share one first-in, first-out
 * queue. A caller takes a count at once only when nobody is queued; otherwise it queues a Waiter.
 * Release gives counts straight to the front waiters without raising count_, so newcomers cannot
 * overtake them. m_ guards the count and the queue, and coroutines are resumed through
 * MainThread::Post after it is released.
 */
#include "engine/core/AsyncSemaphore.h"

#include <algorithm>
#include <chrono>

#include "engine/core/Engine.h"
#include "engine/core/MainThread.h"

namespace engine {

// One queued wait. For async waiters, whoever takes it off the queue, be it a grant, the timeout
// or a cancellation, decides how it ends.
struct AsyncSemaphore::Waiter {
  bool async = false;
  // async waiters (main thread)
  std::coroutine_handle<> h;
  bool resumed = false;
  uint64_t timerId = 0;
  CancellationRegistration reg;
  // both
  bool granted = false;
  bool cancelled = false;
  // blocking waiters
  std::condition_variable cv;
};

namespace {
// Resumes an async waiter once, on the main thread.
void ResumeOnce(const std::shared_ptr<AsyncSemaphore::Waiter>& w) {
  if (w->resumed) return;
  w->resumed = true;
  if (w->timerId)
    if (auto* e = Engine::Current()) e->CancelTimer(w->timerId);
  w->reg.Dispose();
  // Comes last, because the coroutine may run a long way before this call returns.
  w->h.resume();
}
}  // namespace

struct WaitAwaiter {
  AsyncSemaphore* sem;
  std::shared_ptr<AsyncSemaphore::Waiter> w;
  int timeoutMs;
  CancellationToken token;
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> h) {
    w->h = h;
    // Tried again under the lock, since a Release may have come after WaitAsync's own check.
    // Returning false then continues the coroutine without suspending.
    if (sem->TryTakeOrEnqueue(w)) {
      w->granted = true;
      return false;
    }
    // The semaphore may be gone when a timer or cancellation fires: they only touch the waiter
    // and, while it is still queued, remove it under the semaphore's lock.
    auto weakW = std::weak_ptr<AsyncSemaphore::Waiter>(w);
    if (timeoutMs > 0) {
      w->timerId = Engine::Get().AddTimer(timeoutMs / 1000.0, [sem = sem, w = w] {
        // Not queued any more: a grant or a cancellation is already on its way.
        if (!w->resumed && sem->Remove(w)) ResumeOnce(w);
      });
    }
    w->reg = token.Register([sem = sem, w = w] {
      // Not in the queue means a grant or the timeout came first, so the cancellation is dropped.
      if (!sem->Remove(w)) return;
      MainThread::Post([w] {
        w->cancelled = true;
        ResumeOnce(w);
      });
    });
    return true;
  }
  void await_resume() const noexcept {}
};

AsyncSemaphore::AsyncSemaphore(int initialCount, int maxCount) : count_(initialCount), max_(maxCount) {}

AsyncSemaphore::~AsyncSemaphore() {
  std::lock_guard lock(m_);
  for (auto& w : waiters_) {
    w->reg.Dispose();
    if (w->timerId)
      if (auto* e = Engine::Current()) e->CancelTimer(w->timerId);
  }
}

bool AsyncSemaphore::TryTakeOrEnqueue(const std::shared_ptr<Waiter>& w) {
  std::lock_guard lock(m_);
  // count_ is above zero only while the queue is empty, because Release serves waiters first.
  if (count_ > 0 && waiters_.empty()) {
    --count_;
    return true;
  }
  waiters_.push_back(w);
  return false;
}

// Returns true to one caller only, which then has the right to end the wait.
bool AsyncSemaphore::Remove(const std::shared_ptr<Waiter>& w) {
  std::lock_guard lock(m_);
  auto it = std::find(waiters_.begin(), waiters_.end(), w);
  if (it == waiters_.end()) return false;
  waiters_.erase(it);
  return true;
}

Task<bool> AsyncSemaphore::WaitAsync(int timeoutMs, CancellationToken token) {
  token.ThrowIfCancellationRequested();
  {
    std::lock_guard lock(m_);
    if (count_ > 0 && waiters_.empty()) {
      --count_;
      co_return true;
    }
  }
  // A timeout of 0 only tries, a negative one sets no timer, and a positive one is in
  // milliseconds.
  if (timeoutMs == 0) co_return false;
  auto w = std::make_shared<Waiter>();
  w->async = true;
  WaitAwaiter awaiter{this, w, timeoutMs, token};  // named: see Delay
  co_await awaiter;
  if (w->granted) co_return true;
  if (w->cancelled) throw OperationCanceledException();
  co_return false;
}

bool AsyncSemaphore::Wait(int timeoutMs, CancellationToken token) {
  token.ThrowIfCancellationRequested();
  auto w = std::make_shared<Waiter>();
  std::unique_lock lock(m_);
  if (count_ > 0 && waiters_.empty()) {
    --count_;
    return true;
  }
  if (timeoutMs == 0) return false;
  waiters_.push_back(w);
  // The callback locks m_, so running it on this thread with the lock held would deadlock.
  lock.unlock();
  auto reg = token.Register([this, w] {
    std::lock_guard l(m_);
    if (w->granted) return;
    w->cancelled = true;
    auto it = std::find(waiters_.begin(), waiters_.end(), w);
    if (it != waiters_.end()) waiters_.erase(it);
    w->cv.notify_all();
  });
  lock.lock();
  // Tested before sleeping, so a grant made while the lock was open is not missed.
  auto done = [&] { return w->granted || w->cancelled; };
  if (timeoutMs < 0) w->cv.wait(lock, done);
  else w->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
  // A grant wins even when the timeout has also passed; otherwise its count would be lost.
  if (w->granted) return true;
  auto it = std::find(waiters_.begin(), waiters_.end(), w);
  if (it != waiters_.end()) waiters_.erase(it);
  lock.unlock();
  if (w->cancelled) throw OperationCanceledException();
  return false;
}

void AsyncSemaphore::Release(int count) {
  std::vector<std::shared_ptr<Waiter>> wake;
  {
    std::lock_guard lock(m_);
    // Checked before anything changes, so a throw leaves the count and the queue as they were.
    if (count_ + count > max_) throw SemaphoreFullException();
    // With a maximum of 3, a count of 0 and two waiters, Release(3) wakes both and leaves count_
    // at 1.
    for (int i = 0; i < count; ++i) {
      if (!waiters_.empty()) {
        auto w = waiters_.front();
        waiters_.pop_front();
        w->granted = true;
        if (w->async) wake.push_back(w);
        else w->cv.notify_all();
      } else {
        ++count_;
      }
    }
  }
  for (auto& w : wake) MainThread::Post([w] { ResumeOnce(w); });
}

// Only a snapshot: other threads may change the count before the caller uses it.
int AsyncSemaphore::CurrentCount() const {
  std::lock_guard lock(m_);
  return count_;
}

}  // namespace engine
