/*
 * Gives sessions a default way to wait for a frame, by polling, and keeps the process-wide backend
 * in one mutex-guarded slot, which is filled on first use and which a null pointer sends back to
 * FFmpeg.
 */
#include <chrono>
#include <mutex>
#include <thread>

#include "engine/video/VideoSession.h"
#include "engine/video/ffmpeg/FfmpegVideoBackend.h"

namespace engine {

bool VideoSession::WaitFront(VideoFrame& out, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Front is tried before the clock is read, so a timeout of 0 still takes a waiting frame.
  while (!Front(out)) {
    if (finished() || std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

namespace {
std::mutex g_mutex;
std::shared_ptr<VideoBackend>& Slot() {
  static std::shared_ptr<VideoBackend> b;
  return b;
}
}  // namespace

std::shared_ptr<VideoBackend> VideoSystem::backend() {
  std::lock_guard lock(g_mutex);
  if (!Slot()) Slot() = std::make_shared<FfmpegVideoBackend>();
  return Slot();
}

void VideoSystem::Use(std::shared_ptr<VideoBackend> b) {
  std::lock_guard lock(g_mutex);
  Slot() = std::move(b);
}

void VideoSystem::Reset() { Use(nullptr); }

}  // namespace engine
