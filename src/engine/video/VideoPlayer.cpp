#include "engine/video/VideoPlayer.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/render/Renderer.h"

namespace engine {

namespace {
constexpr double kDue = 1e-4;  // seconds of slack when comparing a frame's time with the clock

// A closed decoder's frame pools were allocated on its threads: glibc keeps such blocks in those
// threads' arenas (and, once its mmap threshold has risen, big blocks in the heap) instead of
// unmapping them, so every visit of a video world left tens of MB resident. Give the freed pages
// back once the last frames are gone too: at the next frame, after this frame's destroys and the
// renderer's sweep of dead textures. Closes in one frame share one release (main thread only).
struct PendingRelease {
  const Engine* engine = nullptr;
  uint64_t frame = 0;
} pendingRelease;

void ReleaseDecoderMemory() {
  pendingRelease = {};
  ::malloc_trim(0);
}

void ReleaseDecoderMemorySoon() {
  Engine* e = Engine::Current();
  if (!e) {
    ReleaseDecoderMemory();
    return;
  }
  if (pendingRelease.engine == e && pendingRelease.frame == e->frameCount()) return;
  pendingRelease = {e, e->frameCount()};
  e->PostNextFrame(&ReleaseDecoderMemory);
}
}

VideoPlayer::VideoPlayer() = default;

VideoPlayer::~VideoPlayer() {
  voice_.reset();
  session_.reset();
}

void VideoPlayer::SetSource(const std::string& path, int64_t startOffset) {
  Close();
  source_ = {path, startOffset};
}

void VideoPlayer::Prepare() {
  if (session_) return;
  if (source_.path.empty()) {
    Fail("No video source set");
    return;
  }
  auto backend = backend_ ? backend_ : VideoSystem::backend();
  session_ = backend->Open(source_);
  session_->SetLoop(loop_);
}

void VideoPlayer::Play() {
  if (!session_) {
    playWhenReady_ = true;
    Prepare();
    return;
  }
  if (!prepared_) {
    playWhenReady_ = true;
    return;
  }
  if (!playing_) BeginPlaying();
}

void VideoPlayer::BeginPlaying() {
  if (reachedEnd_) StartSeek(0, false);
  playing_ = true;
  lastNow_ = Time::unscaledTimeAsDouble();
  if (voice_) voice_->Play();
  Queue(Ev::Started);
}

void VideoPlayer::Pause() {
  playWhenReady_ = false;
  if (!playing_) return;
  playing_ = false;
  if (voice_) voice_->Pause();
}

void VideoPlayer::Stop() {
  Pause();
  if (prepared_) StartSeek(0, false);
  reachedEnd_ = false;
}

void VideoPlayer::Close() {
  const bool hadSession = session_ != nullptr;
  voice_.reset();
  session_.reset();
  if (hadSession) ReleaseDecoderMemorySoon();
  prepared_ = playing_ = playWhenReady_ = seeking_ = reachedEnd_ = haveFrame_ = false;
  hasPendingSeek_ = false;
  info_ = {};
  clock_ = 0;
}

void VideoPlayer::Seek(double ms) {
  double s = std::max(0.0, ms / 1000.0);
  if (!prepared_) {
    hasPendingSeek_ = true;
    pendingSeek_ = s;
    return;
  }
  if (s > info_.length + 1e-6) {
    std::string m = "Seek to " + std::to_string(static_cast<long long>(ms)) + " ms is past the end of the video (" +
                    std::to_string(static_cast<long long>(lengthMs())) + " ms)";
    Log::Warning("Video: {}", m);
    Queue(Ev::Error, m);
    return;
  }
  StartSeek(s, true);
}

void VideoPlayer::StartSeek(double seconds, bool announce) {
  session_->Seek(seconds);
  if (voice_) voice_->Reset();
  seeking_ = true;
  announceSeek_ = announce;
  seekTarget_ = seconds;
  clock_ = seconds;
  frameLoop_ = 0;
  reachedEnd_ = false;
}

void VideoPlayer::set_isLooping(bool loop) {
  loop_ = loop;
  if (session_) session_->SetLoop(loop);
}

void VideoPlayer::SetVolume(float v) {
  volume_ = std::clamp(v, 0.0f, 1.0f);
  ApplyVolume();
}

void VideoPlayer::SetMute(bool m) {
  mute_ = m;
  ApplyVolume();
}

void VideoPlayer::ApplyVolume() {
  if (voice_) voice_->SetVolume(mute_ ? 0.0f : volume_);
}

double VideoPlayer::time() const {
  if (!prepared_) return 0;
  if (seeking_) return seekTarget_;
  if (reachedEnd_) return info_.length;
  double t = clock_ - (haveFrame_ ? frameLoopStart_ : 0.0);
  return std::clamp(t, 0.0, info_.length);
}

bool VideoPlayer::frameReady() const {
  VideoFrame f;
  return session_ && prepared_ && session_->Front(f);
}

int64_t VideoPlayer::frame() const {
  if (!haveFrame_) return -1;
  return static_cast<int64_t>(std::llround((framePts_ - frameLoopStart_) * info_.frameRate));
}

void VideoPlayer::Fail(const std::string& message) {
  Log::Warning("Video: {}", message);
  Queue(Ev::Error, message);
  voice_.reset();
  session_.reset();
  prepared_ = playing_ = playWhenReady_ = seeking_ = false;
}

void VideoPlayer::OnReady() {
  prepared_ = true;
  info_ = session_->info();
  texture_ = std::make_shared<Texture2D>(info_.width, info_.height, TextureFormat::YUV420, false);
  texture_->name = "Video " + source_.path;
  texture_->wrapMode = TextureWrapMode::Clamp;
  if (info_.hasAudio && session_->audio()) {
    voice_ = AudioSystem::backend()->CreateStreamVoice(session_->audio());
    ApplyVolume();
  }
  firstShown_ = haveFrame_ = false;
  presented_ = dropped_ = 0;
  clock_ = 0;
  frameLoop_ = 0;
  Queue(Ev::Prepared);
  if (autoStart || playWhenReady_) {
    playWhenReady_ = false;
    BeginPlaying();
  }
  if (hasPendingSeek_) {
    hasPendingSeek_ = false;
    Seek(pendingSeek_ * 1000.0);
  } else if (VideoFrame f; session_->Front(f)) {  // the first picture shows even while paused
    session_->Pop();
    Present(f);
  }
}

void VideoPlayer::Present(VideoFrame& f) {
  texture_->SetPlanes(std::move(f.planes));
  ++presented_;
  haveFrame_ = true;
  framePts_ = f.pts;
  frameLoopStart_ = f.loopStart;
  if (f.loop > frameLoop_) Queue(Ev::LoopPoint);
  frameLoop_ = f.loop;
  if (!firstShown_) {
    firstShown_ = true;
    std::shared_ptr<Material> m = targetMaterial;
    if (!m && sceneObject())
      if (auto* r = GetComponent<Renderer>()) m = r->sharedMaterial();
    if (m) m->SetTexture(targetMaterialProperty, texture_);
    Queue(Ev::FirstFrame);
  }
}

void VideoPlayer::PresentDue() {
  VideoFrame f, due;
  bool got = false;
  while (session_->Front(f) && f.pts <= clock_ + kDue) {
    session_->Pop();
    if (got) ++dropped_;  // overtaken before it was shown
    due = std::move(f);
    got = true;
  }
  if (got) Present(due);
}

void VideoPlayer::CheckEnd() {
  VideoFrame f;
  if (!session_->finished() || session_->Front(f)) return;
  auto stream = voice_ ? voice_->stream() : nullptr;
  if (stream && stream->available() > 0) return;
  double frameEnd = framePts_ + (info_.frameRate > 0 ? 1.0 / info_.frameRate : 0.0);
  if (clock_ + kDue < frameEnd) return;
  playing_ = false;
  reachedEnd_ = true;
  if (voice_) voice_->Pause();
  Queue(Ev::LoopPoint);
}

void VideoPlayer::Update() {
  if (!session_) {
    Dispatch();
    return;
  }
  if (!prepared_) {
    switch (session_->status()) {
      case VideoSession::Status::Failed: Fail(session_->error()); break;
      case VideoSession::Status::Opening: break;
      case VideoSession::Status::Ready: OnReady(); break;
    }
    if (!prepared_) {
      Dispatch();
      return;
    }
  }
  if (std::string e = session_->runtimeError(); !e.empty()) {
    Fail(e);
    Dispatch();
    return;
  }
  if (voice_) voice_->Pump();
  double now = Time::unscaledTimeAsDouble();
  if (seeking_) {
    VideoFrame f;
    if (session_->Front(f)) {
      session_->Pop();
      Present(f);
      seeking_ = false;
      clock_ = seekTarget_;
      if (announceSeek_) Queue(Ev::SeekCompleted);
    }
  } else if (playing_) {
    double before = clock_;
    auto stream = voice_ ? voice_->stream() : nullptr;
    bool audioClock = stream && !(stream->ended() && stream->available() == 0);
    // No sound queued while a picture waits: the sound stops short of the picture here (or the
    // decoder waits for pictures to be taken); the engine clock carries on meanwhile.
    if (VideoFrame next; audioClock && stream->available() == 0 && session_->Front(next)) audioClock = false;
    if (audioClock)
      clock_ = std::max(before, stream->Clock());
    else
      clock_ += std::max(0.0, now - lastNow_);
    int64_t shown = presented_;
    PresentDue();
    VideoFrame f;
    if (!audioClock && presented_ == shown && !session_->Front(f) && !session_->finished()) {
      // The decoder is behind: wait for it rather than run ahead of the pictures.
      double limit = (haveFrame_ ? framePts_ : 0.0) + (info_.frameRate > 0 ? 1.0 / info_.frameRate : 0.0);
      clock_ = std::max(before, std::min(clock_, limit));
    }
    CheckEnd();
  }
  lastNow_ = now;
  Dispatch();
}

void VideoPlayer::Dispatch() {
  if (events_.empty()) return;
  std::vector<Pending> batch;
  batch.swap(events_);
  for (auto& p : batch) {
    // A throwing handler is reported; the other events of the batch still go out.
    try {
      switch (p.ev) {
        case Ev::Prepared: prepared.Invoke(); break;
        case Ev::Started: started.Invoke(); break;
        case Ev::FirstFrame: firstFrameReady.Invoke(); break;
        case Ev::LoopPoint: loopPointReached.Invoke(); break;
        case Ev::SeekCompleted: seekCompleted.Invoke(); break;
        case Ev::Error: error.Invoke(p.message); break;
      }
    } catch (const std::exception& e) {
      Log::Error("Video event handler failed: {}", e.what());
    }
  }
}

void VideoPlayer::OnDestroy() {
  Close();
  texture_.reset();  // the last frame's planes go with it, not with this component's memory
}

}  // namespace engine
