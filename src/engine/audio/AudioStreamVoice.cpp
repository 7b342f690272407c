#include "engine/audio/AudioStreamVoice.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/openal/OpenALBackend.h"
#include "engine/audio/openal/OpenALStreamVoice.h"

namespace engine {

std::unique_ptr<AudioStreamVoice> AudioBackend::CreateStreamVoice(std::shared_ptr<AudioStream> stream) {
  // Chosen here rather than by an override so the backend classes stay as they are.
  if (auto* al = dynamic_cast<OpenALBackend*>(this))
    return std::make_unique<OpenALStreamVoice>(al->shared_from_this(), std::move(stream));
  return std::make_unique<ClockStreamVoice>(std::move(stream));
}

void ClockStreamVoice::Play() {
  if (playing_) return;
  playing_ = true;
  last_ = AudioSystem::Now();
}

void ClockStreamVoice::Pause() {
  Pump();
  playing_ = false;
}

void ClockStreamVoice::Reset() {
  owed_ = 0;
  last_ = AudioSystem::Now();
}

void ClockStreamVoice::Pump() {
  if (!playing_) return;
  double now = AudioSystem::Now();
  double elapsed = std::max(0.0, now - last_);
  last_ = now;
  owed_ += elapsed * stream_->rate();
  int want = static_cast<int>(std::floor(owed_ + 1e-6));
  if (want <= 0) return;
  scratch_.resize(static_cast<size_t>(want) * stream_->channels());
  int got = stream_->Read(scratch_.data(), want);
  // What was not there is not owed: an empty stream stalls the clock instead of racing ahead.
  owed_ = got < want ? 0 : owed_ - got;
  stream_->SetPlayed(stream_->read());
}

}  // namespace engine
