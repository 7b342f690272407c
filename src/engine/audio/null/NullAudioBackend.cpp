/*
 * Simulates playback without sound by working out from the sound clock where a voice would be.
 * Settle adds the time since start_ to offset_, and methods that read the position or change how
 * it advances run it first, so time already passed counts under the old settings. Nothing moves
 * between calls: the end of a clip is noticed at the next Settle.
 */
#include "engine/audio/null/NullAudioBackend.h"

#include <cmath>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSystem.h"

namespace engine {

namespace {

class NullVoice : public AudioVoice {
 public:
  void SetClip(std::shared_ptr<AudioClip> clip) override {
    Stop();
    clip_ = std::move(clip);
  }
  void SetLoop(bool loop) override {
    Settle();
    loop_ = loop;
  }
  void SetVolume(float) override {}
  void SetPitch(float pitch) override {
    Settle();
    pitch_ = pitch > 0 ? pitch : 0.0001f;
  }
  void SetSpatial(bool) override {}
  void SetPosition(const Vector3&) override {}

  void Play() override {
    Settle();
    if (!clip_ || clip_->samples() == 0) {
      state_ = VoiceState::Stopped;
      return;
    }
    state_ = VoiceState::Playing;
    // Leaves offset_ alone, so a position set earlier through SetTimeSamples is where playback
    // begins.
    start_ = AudioSystem::Now();
  }
  void Pause() override {
    Settle();
    if (state_ == VoiceState::Playing) state_ = VoiceState::Paused;
  }
  void Resume() override {
    Settle();
    if (state_ == VoiceState::Paused) {
      state_ = VoiceState::Playing;
      // Restarting the clock here keeps the paused time out of the position.
      start_ = AudioSystem::Now();
    }
  }
  void Stop() override {
    state_ = VoiceState::Stopped;
    offset_ = 0;
  }
  VoiceState state() override {
    Settle();
    return state_;
  }
  int timeSamples() override {
    Settle();
    return static_cast<int>(offset_);
  }
  void SetTimeSamples(int frames) override {
    Settle();
    int n = clip_ ? clip_->samples() : 0;
    // Limited to the last frame: 500 in a 100-frame clip gives 99, and without a clip the result
    // is 0.
    offset_ = frames < 0 ? 0 : (frames >= n ? (n > 0 ? n - 1 : 0) : frames);
  }

 private:
  // Folds the time elapsed since start_ into offset_.
  void Settle() {
    if (state_ != VoiceState::Playing || !clip_) return;
    double now = AudioSystem::Now();
    double elapsed = now - start_;
    if (elapsed < 0) elapsed = 0;  // a new engine restarted the clock
    start_ = now;
    // Half a second at 44100 Hz and pitch 2 adds 44100 frames.
    double frames = offset_ + elapsed * clip_->frequency() * pitch_;
    double total = clip_->samples();
    // Whole frames: the clock is a sum of frame times and carries rounding noise.
    double rounded = std::round(frames);
    // A position of 99.9998 becomes 100, so a 100-frame clip ends now and not one call later.
    if (std::abs(frames - rounded) < 1e-3) frames = rounded;
    if (frames >= total) {
      if (loop_ && total > 0) {
        // The remainder covers several passes at once: 250 in a 100-frame clip gives 50.
        offset_ = std::fmod(frames, total);
      } else {
        state_ = VoiceState::Stopped;
        offset_ = 0;
      }
    } else {
      offset_ = frames;
    }
  }

  std::shared_ptr<AudioClip> clip_;
  VoiceState state_ = VoiceState::Stopped;
  bool loop_ = false;
  float pitch_ = 1;
  double offset_ = 0;  // frames
  double start_ = 0;   // clock at the last Settle while playing
};

}  // namespace

std::unique_ptr<AudioVoice> NullAudioBackend::CreateVoice() { return std::make_unique<NullVoice>(); }

}  // namespace engine
