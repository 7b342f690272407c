#include "engine/core/MainThread.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace engine::MainThread {

namespace {
std::mutex g_m;
std::deque<std::function<void()>> g_queue;
std::thread::id g_main = std::this_thread::get_id();
}  // namespace

void Post(std::function<void()> fn) {
  std::lock_guard lock(g_m);
  g_queue.push_back(std::move(fn));
}

int RunPending() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(g_m);
    batch.swap(g_queue);
  }
  int n = 0;
  for (auto& fn : batch) {
    fn();
    ++n;
  }
  return n;
}

bool IsMainThread() { return std::this_thread::get_id() == g_main; }
void SetMainThread(std::thread::id id) { g_main = id; }

void Clear() {
  std::deque<std::function<void()>> drop;
  {
    std::lock_guard lock(g_m);
    drop.swap(g_queue);
  }
}

}  // namespace engine::MainThread
