#pragma once
// The main thread's work queue. Post is safe from any thread; the engine drains the queue once
// per frame (and tests may drain it by hand with RunPending).
#include <functional>
#include <thread>

namespace engine {

namespace MainThread {
void Post(std::function<void()> fn);
// Runs what was posted so far (not what those calls post in turn); returns how many ran.
int RunPending();
bool IsMainThread();
// The thread that created the engine becomes the main thread.
void SetMainThread(std::thread::id id);
// Drops everything queued (shutdown).
void Clear();
}  // namespace MainThread

}  // namespace engine
