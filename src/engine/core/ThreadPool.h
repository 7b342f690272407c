#pragma once
// Fixed-size worker pools. Two shared ones: Shared() for CPU work (decoding, parsing, building
// meshes), sized to the cores; SharedIo() for blocking network and file work (requests,
// downloads, uploads, reading and writing files), so threads waiting on the network or the disk
// never starve decoding. Pool code never touches scene objects or components.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class ThreadPool {
 public:
  explicit ThreadPool(unsigned threads = 0);  // 0: hardware concurrency, at least 4
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void Submit(std::function<void()> fn);
  // Waits for running work to end and drops what has not started.
  void Shutdown();
  unsigned size() const { return static_cast<unsigned>(workers_.size()); }

  // The pools of the running engine (created on first use).
  static ThreadPool& Shared();
  static ThreadPool& SharedIo();
  // Shuts both shared pools down (engine shutdown, tests).
  static void ResetShared();
  // Threads here mostly wait on the network or the disk: room for every download slot, with
  // requests, reports and file work still getting through.
  static constexpr unsigned kIoThreads = 24;

 private:
  void Work();
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> workers_;
  bool stopping_ = false;
};

}  // namespace engine
