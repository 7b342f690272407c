#pragma once
// The main thread's work queue. Post is safe from any thread; the engine drains the queue once
// per frame (and tests may drain it by hand with RunPending).
#include <functional>
#include <thread>

namespace engine {

namespace MainThread {
void Post(std::function<void()> fn);
// Runs what was posted so far (not what those calls post in turn); returns how many ran. A
// callback that throws is reported once; the rest of the batch still runs.
int RunPending();
bool IsMainThread();
// The thread that created the engine becomes the main thread.
void SetMainThread(std::thread::id id);
// Drops everything queued (shutdown).
void Clear();
// Aborts with a message naming what when called off the main thread (see the macro below).
void CheckMainThread(const char* what);
}  // namespace MainThread

}  // namespace engine

// Main-thread-only APIs check their caller in debug builds.
#ifdef NDEBUG
#define MORVEL_ASSERT_MAIN_THREAD(what) ((void)0)
#else
#define MORVEL_ASSERT_MAIN_THREAD(what) ::engine::MainThread::CheckMainThread(what)
#endif
