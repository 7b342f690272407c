#pragma once
// OpenAL Soft output. Scene space is left-handed (+Z forward), OpenAL's right-handed (-Z
// forward): positions and directions have their z negated on the way in.
//
// Loopback mode opens no sound device: the mixer renders into memory exactly as many frames as the
// sound clock (AudioSystem::Now) has advanced, before every query, so playback positions and the
// end of a clip follow Engine::Step deterministically.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio/AudioBackend.h"

struct ALCdevice_struct;
struct ALCcontext_struct;

namespace engine {

class AudioDeviceException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OpenALBackend : public AudioBackend, public std::enable_shared_from_this<OpenALBackend> {
 public:
  struct Options {
    bool loopback = false;
    int frequency = 44100;  // loopback mixing rate
  };
  // Throws AudioDeviceException when no device or context can be made.
  static std::shared_ptr<OpenALBackend> Open(Options options);
  static std::shared_ptr<OpenALBackend> Open() { return Open(Options{}); }
  ~OpenALBackend() override;

  std::string name() const override { return loopback_ ? "openal-loopback" : "openal"; }
  std::string deviceName() const { return deviceName_; }
  bool loopback() const { return loopback_; }
  std::unique_ptr<AudioVoice> CreateVoice() override;
  void SetListener(const Vector3& position, const Vector3& forward, const Vector3& up) override;
  void SetMasterVolume(float volume) override;

  // Loopback: mixes up to the sound clock. Real device: only makes the context current.
  void Pump();
  // Loopback: frames mixed so far and the peak absolute sample level since the last call.
  long long renderedFrames() const { return rendered_; }
  float TakePeakLevel();

 private:
  OpenALBackend() = default;
  ALCdevice_struct* device_ = nullptr;
  ALCcontext_struct* context_ = nullptr;
  bool loopback_ = false;
  int frequency_ = 44100;
  std::string deviceName_;
  double clockBase_ = -1;
  long long rendered_ = 0;
  float peak_ = 0;
  std::vector<float> scratch_;
  void* renderFn_ = nullptr;
};

}  // namespace engine
