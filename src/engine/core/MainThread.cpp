/*
 * Queues callbacks from any thread under g_m and runs them in posting order on whichever thread
 * calls RunPending. The main thread's id is kept apart in an atomic, so checking it needs no lock.
 */
#include "engine/core/MainThread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "engine/core/Task.h"

namespace engine::MainThread {

namespace {
std::mutex g_m;
std::deque<std::function<void()>> g_queue;
std::atomic<std::thread::id> g_main{std::this_thread::get_id()};
}  // namespace

void Post(std::function<void()> fn) {
  std::lock_guard lock(g_m);
  g_queue.push_back(std::move(fn));
}

int RunPending() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(g_m);
    // Emptying the queue before running anything lets a callback Post without deadlock.
    batch.swap(g_queue);
  }
  int n = 0;
  for (auto& fn : batch) {
    RunGuarded("posted callback", fn);
    ++n;
  }
  return n;
}

bool IsMainThread() { return std::this_thread::get_id() == g_main.load(); }
void SetMainThread(std::thread::id id) { g_main.store(id); }

void Clear() {
  // Declared outside the lock's scope, so the dropped callbacks are destroyed after g_m is
  // released.
  std::deque<std::function<void()>> drop;
  {
    std::lock_guard lock(g_m);
    drop.swap(g_queue);
  }
}

void CheckMainThread(const char* what) {
  if (IsMainThread()) return;
  std::fprintf(stderr, "%s called off the main thread\n", what);
  std::abort();
}

}  // namespace engine::MainThread
