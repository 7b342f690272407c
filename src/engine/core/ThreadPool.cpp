/*
 * Runs submitted closures on a fixed set of threads. Each worker sleeps on one condition variable,
 * takes the oldest closure under m_ and runs it with the lock released. Stopping is final for a
 * pool, whereas the two lazily made shared pools can be dropped and made anew.
 */
#include "engine/core/ThreadPool.h"

#include <algorithm>
#include <memory>

#include "engine/core/Task.h"

namespace engine {

ThreadPool::ThreadPool(unsigned threads) {
  if (threads == 0) threads = std::max(4u, std::thread::hardware_concurrency());
  workers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

ThreadPool::~ThreadPool() { Shutdown(); }

void ThreadPool::Submit(std::function<void()> fn) {
  {
    std::lock_guard lock(m_);
    // After a stop the closure is discarded and the caller is not told.
    if (stopping_) return;
    queue_.push_back(std::move(fn));
  }
  cv_.notify_one();
}

// Joins the workers, so work running on this pool must not call it.
void ThreadPool::Shutdown() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(m_);
    if (stopping_ && workers_.empty()) return;
    stopping_ = true;
    // Unstarted closures are destroyed on return, outside m_, as destructors of what they captured
    // may call Submit.
    dropped.swap(queue_);
  }
  cv_.notify_all();
  for (auto& t : workers_)
    if (t.joinable()) t.join();
  workers_.clear();
}

void ThreadPool::Work() {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(m_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      fn();
    } catch (...) {
      ReportUnhandled(std::current_exception(), "pool work");
    }
  }
}

namespace {
std::mutex g_sharedMutex;
std::unique_ptr<ThreadPool> g_shared;
std::unique_ptr<ThreadPool> g_sharedIo;
}  // namespace

ThreadPool& ThreadPool::Shared() {
  std::lock_guard lock(g_sharedMutex);
  if (!g_shared) g_shared = std::make_unique<ThreadPool>();
  return *g_shared;
}

ThreadPool& ThreadPool::SharedIo() {
  std::lock_guard lock(g_sharedMutex);
  if (!g_sharedIo) g_sharedIo = std::make_unique<ThreadPool>(kIoThreads);
  return *g_sharedIo;
}

void ThreadPool::ResetShared() {
  std::unique_ptr<ThreadPool> old, oldIo;
  {
    std::lock_guard lock(g_sharedMutex);
    old.swap(g_shared);
    oldIo.swap(g_sharedIo);
  }
  // Joined with g_sharedMutex free, since running work may itself call Shared() and would
  // otherwise block forever.
  old.reset();
  oldIo.reset();
}

}  // namespace engine
