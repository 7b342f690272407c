#pragma once
// Silent backend: each voice's position is computed from the sound clock (AudioSystem::Now), so
// a clip of n frames at rate r started at clock t stops at the first frame whose clock reaches
// t + n / r (rounded to whole frames of the clip).
#include "engine/audio/AudioBackend.h"

namespace engine {

class NullAudioBackend : public AudioBackend {
 public:
  std::string name() const override { return "null"; }
  std::unique_ptr<AudioVoice> CreateVoice() override;
  void SetListener(const Vector3&, const Vector3&, const Vector3&) override {}
  void SetMasterVolume(float) override {}
};

}  // namespace engine
