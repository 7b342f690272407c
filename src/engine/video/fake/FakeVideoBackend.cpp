/*
 * Simulates sessions on the caller's thread from registered numbers alone: status counts polls
 * towards ready, Front builds the picture at next_, Pop advances it and Seek sets it. Open copies
 * the registered description into the session, so registering a path again leaves sessions already
 * open unchanged. The mutex covers the registry; a session has no thread and no lock.
 */
#include "engine/video/fake/FakeVideoBackend.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {

namespace {

class FakeSession : public VideoSession {
 public:
  FakeSession(FakeVideo video, std::string missing) : video_(std::move(video)), missing_(std::move(missing)) {}

  Status status() override {
    if (!missing_.empty()) return Status::Failed;
    // With prepareFrames 1 the first poll answers Opening and the second Ready, or Failed if an
    // error is set; a missing file fails at the first poll.
    if (polls_ < video_.prepareFrames) {
      ++polls_;
      return Status::Opening;
    }
    return video_.error.empty() ? Status::Ready : Status::Failed;
  }
  std::string error() override { return missing_.empty() ? video_.error : missing_; }
  VideoInfo info() override {
    VideoInfo i;
    i.width = video_.width;
    i.height = video_.height;
    i.frameRate = video_.frameRate;
    i.frameCount = video_.frames;
    i.length = video_.frames / video_.frameRate;
    i.codec = "fake";
    return i;
  }
  std::shared_ptr<AudioStream> audio() override { return nullptr; }

  bool Front(VideoFrame& out) override {
    // Peeking past the last frame of a looping video already starts the next pass: 90 frames at 30
    // fps move loopStart_ to 3, then 6.
    if (next_ >= video_.frames) {
      if (!loop_) return false;
      next_ = 0;
      ++loop_count_;
      loopStart_ += video_.frames / video_.frameRate;
    }
    int w = video_.width, h = video_.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    // Chroma sizes round up for odd dimensions; 64x32 gives 2048 luma bytes and two planes of 512.
    auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch, 128);
    std::fill_n(bytes->begin(), static_cast<size_t>(w) * h, static_cast<uint8_t>(next_ % 256));
    out.planes.owner = bytes;
    out.planes.data = {bytes->data(), bytes->data() + static_cast<size_t>(w) * h,
                       bytes->data() + static_cast<size_t>(w) * h + static_cast<size_t>(cw) * ch};
    out.planes.stride = {w, cw, cw};
    out.pts = loopStart_ + next_ / video_.frameRate;
    out.loopStart = loopStart_;
    out.loop = loop_count_;
    return true;
  }
  void Pop() override {
    VideoFrame f;
    if (Front(f)) ++next_;
  }
  bool finished() override { return !loop_ && next_ >= video_.frames; }
  void Seek(double seconds) override {
    // The 1e-9 makes up for products that land just under a whole number: 0.29 s at 100 fps
    // computes as 28.999... and must give frame 29.
    next_ = std::clamp(static_cast<int>(std::floor(seconds * video_.frameRate + 1e-9)), 0, std::max(video_.frames - 1, 0));
    loop_count_ = 0;
    loopStart_ = 0;
  }
  void SetLoop(bool loop) override { loop_ = loop; }

 private:
  FakeVideo video_;
  std::string missing_;
  int polls_ = 0;
  int next_ = 0, loop_count_ = 0;
  double loopStart_ = 0;
  bool loop_ = false;
};

}  // namespace

void FakeVideoBackend::Register(const std::string& path, FakeVideo video) {
  std::lock_guard lock(m_);
  videos_[path] = std::move(video);
}

std::unique_ptr<VideoSession> FakeVideoBackend::Open(const VideoSource& source) {
  std::lock_guard lock(m_);
  auto it = videos_.find(source.path);
  if (it == videos_.end()) return std::make_unique<FakeSession>(FakeVideo{}, "Cannot open video file \"" + source.path + "\": No such file or directory");
  return std::make_unique<FakeSession>(it->second, "");
}

}  // namespace engine
