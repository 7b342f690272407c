#pragma once
// A voice that plays an AudioStream as the decoder fills it (a video's soundtrack). Made by the
// sound backend (AudioBackend::CreateStreamVoice). Pump, called once a frame on the main thread,
// moves audio on and reports the played position to the stream, whose Clock() then is the
// audio clock. An empty stream stalls the voice (and the clock) until data comes.
//
// Implementations: ClockStreamVoice (the null backend's, and the fallback of every backend
// without a streaming path): plays by the sound clock (AudioSystem::Now), reading as many frames
// as that clock has advanced; OpenAL: a buffer queue on one source (OpenALStreamVoice.h).
// AudioBackend::CreateStreamVoice picks one by the backend.
// Main thread only.
#include <memory>

#include "engine/audio/AudioStream.h"

namespace engine {

class AudioStreamVoice {
 public:
  virtual ~AudioStreamVoice() = default;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual bool playing() const = 0;
  virtual void SetVolume(float volume) = 0;  // 0..1, mute is volume 0 to the caller
  virtual void Pump() = 0;
  // After AudioStream::Flush: forget what was buffered on the output side.
  virtual void Reset() = 0;
  const std::shared_ptr<AudioStream>& stream() const { return stream_; }

 protected:
  explicit AudioStreamVoice(std::shared_ptr<AudioStream> stream) : stream_(std::move(stream)) {}
  std::shared_ptr<AudioStream> stream_;
};

class ClockStreamVoice : public AudioStreamVoice {
 public:
  explicit ClockStreamVoice(std::shared_ptr<AudioStream> stream) : AudioStreamVoice(std::move(stream)) {}
  void Play() override;
  void Pause() override;
  bool playing() const override { return playing_; }
  void SetVolume(float) override {}
  void Pump() override;
  void Reset() override;

 private:
  bool playing_ = false;
  double last_ = 0;     // sound clock at the last pump while playing
  double owed_ = 0;     // fractional frames not read yet
  std::vector<float> scratch_;
};

}  // namespace engine
