#pragma once
// The OpenAL streaming voice: one non-spatial source fed from a queue of small PCM buffers that
// Pump refills from the AudioStream and takes back once played. The played position is the
// frames of the buffers taken back plus the source's offset in the current one. An underrun
// stops the source; the next Pump with data starts it again.
#include <memory>
#include <vector>

#include "engine/audio/AudioStreamVoice.h"

namespace engine {

class OpenALBackend;

class OpenALStreamVoice : public AudioStreamVoice {
 public:
  OpenALStreamVoice(std::shared_ptr<OpenALBackend> owner, std::shared_ptr<AudioStream> stream);
  ~OpenALStreamVoice() override;
  void Play() override;
  void Pause() override;
  bool playing() const override { return playing_; }
  void SetVolume(float volume) override;
  void Pump() override;
  void Reset() override;

 private:
  void Refill();
  void Reclaim();
  std::shared_ptr<OpenALBackend> owner_;
  unsigned source_ = 0;
  std::vector<unsigned> free_, queued_;  // buffer names, queued_ in play order
  std::vector<int> queuedFrames_;
  int64_t played_ = 0;  // frames of buffers already played and taken back
  bool playing_ = false;
  std::vector<float> in_;
  std::vector<short> pcm_;
};

}  // namespace engine
