/*
 * Streams audio by cycling a fixed set of buffers between free_ and the source's queue. Pump
 * drives it all: Reclaim takes back finished buffers, Refill fills free ones from the stream, and
 * the played position is reported to the stream. It must be called regularly, since playback runs
 * dry without it. Reclaim and Refill rely on the caller having made the context current.
 */
#include "engine/audio/openal/OpenALStreamVoice.h"

#include <AL/al.h>

#include <algorithm>
#include <cmath>

#include "engine/audio/openal/OpenALBackend.h"

namespace engine {

namespace {
// Six buffers of 1024 frames hold 6144 frames, about 139 ms at 44100 Hz.
constexpr int kBuffers = 6;
constexpr int kBufferFrames = 1024;
}  // namespace

OpenALStreamVoice::OpenALStreamVoice(std::shared_ptr<OpenALBackend> owner, std::shared_ptr<AudioStream> stream)
    : AudioStreamVoice(std::move(stream)), owner_(std::move(owner)) {
  owner_->Pump();
  alGenSources(1, &source_);
  alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(source_, AL_POSITION, 0, 0, 0);
  free_.resize(kBuffers);
  alGenBuffers(kBuffers, free_.data());
}

OpenALStreamVoice::~OpenALStreamVoice() {
  owner_->Pump();
  alSourceStop(source_);
  alSourcei(source_, AL_BUFFER, 0);
  alDeleteSources(1, &source_);
  // Detaching has emptied the queue, so queued buffers can now be deleted along with the free
  // ones.
  free_.insert(free_.end(), queued_.begin(), queued_.end());
  alDeleteBuffers(static_cast<ALsizei>(free_.size()), free_.data());
}

void OpenALStreamVoice::Reclaim() {
  ALint processed = 0;
  alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0 && !queued_.empty()) {
    // OpenAL unqueues the oldest buffer first, which is the front of queued_.
    ALuint b = queued_.front();
    alSourceUnqueueBuffers(source_, 1, &b);
    played_ += queuedFrames_.front();
    queued_.erase(queued_.begin());
    queuedFrames_.erase(queuedFrames_.begin());
    free_.push_back(b);
  }
}

void OpenALStreamVoice::Refill() {
  const int ch = stream_->channels();
  while (!free_.empty()) {
    in_.resize(static_cast<size_t>(kBufferFrames) * ch);
    int n = stream_->Read(in_.data(), kBufferFrames);
    // Without data the buffer stays in free_ for the next Pump.
    if (n <= 0) break;
    // Down-mixed or spread to stereo 16-bit, which every OpenAL has.
    pcm_.resize(static_cast<size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
      // Mono goes to both sides; channels after the second are not used.
      float l = in_[static_cast<size_t>(i) * ch], r = ch > 1 ? in_[static_cast<size_t>(i) * ch + 1] : l;
      pcm_[2 * static_cast<size_t>(i)] = static_cast<short>(std::lrint(std::clamp(l, -1.0f, 1.0f) * 32767.0f));
      pcm_[2 * static_cast<size_t>(i) + 1] = static_cast<short>(std::lrint(std::clamp(r, -1.0f, 1.0f) * 32767.0f));
    }
    ALuint b = free_.back();
    free_.pop_back();
    alBufferData(b, AL_FORMAT_STEREO16, pcm_.data(), static_cast<ALsizei>(pcm_.size() * sizeof(short)), stream_->rate());
    alSourceQueueBuffers(source_, 1, &b);
    queued_.push_back(b);
    queuedFrames_.push_back(n);
  }
}

void OpenALStreamVoice::Pump() {
  owner_->Pump();
  Reclaim();
  if (playing_) Refill();
  ALint state = 0, offset = 0;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  if (playing_ && state != AL_PLAYING && !queued_.empty()) {
    alSourcePlay(source_);  // first start, or back from an underrun
    state = AL_PLAYING;
  }
  alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
  // After two full buffers were taken back, an offset of 300 gives 2048 + 300 = 2348.
  stream_->SetPlayed(played_ + (queued_.empty() ? 0 : offset));
}

void OpenALStreamVoice::Play() {
  playing_ = true;
  Pump();
}

void OpenALStreamVoice::Pause() {
  owner_->Pump();
  // Cleared before Pump, which would otherwise start the source again.
  playing_ = false;
  alSourcePause(source_);
  Pump();
}

void OpenALStreamVoice::SetVolume(float volume) {
  owner_->Pump();
  alSourcef(source_, AL_GAIN, std::clamp(volume, 0.0f, 1.0f));
}

void OpenALStreamVoice::Reset() {
  owner_->Pump();
  alSourceStop(source_);
  alSourcei(source_, AL_BUFFER, 0);  // unqueues everything
  free_.insert(free_.end(), queued_.begin(), queued_.end());
  queued_.clear();
  queuedFrames_.clear();
  played_ = 0;
  if (playing_) Pump();
}

}  // namespace engine
