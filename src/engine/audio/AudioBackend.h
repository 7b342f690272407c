#pragma once
// The sound output behind AudioSource: one voice per playing source.
//
// Backends:
//   - null/NullAudioBackend: no sound; playback time advances with the engine's unscaled clock,
//     so headless runs are deterministic.
//   - openal/OpenALBackend: OpenAL Soft on the default device (with ALSOFT_DRIVERS=null it runs
//     on a machine without a sound card), or on a loopback device that mixes exactly as far as
//     the engine's clock has gone (deterministic, for tests).
// Voices keep their backend alive. Main thread only.
#include <memory>
#include <string>

#include "engine/math/Vector3.h"

namespace engine {

class AudioClip;
class AudioStream;
class AudioStreamVoice;

enum class VoiceState { Stopped, Playing, Paused };

class AudioVoice {
 public:
  virtual ~AudioVoice() = default;
  virtual void SetClip(std::shared_ptr<AudioClip> clip) = 0;
  virtual void SetLoop(bool loop) = 0;
  virtual void SetVolume(float volume) = 0;  // 0..1
  virtual void SetPitch(float pitch) = 0;    // > 0
  // Spatial voices are heard from their position (mono mix); others play as they are.
  virtual void SetSpatial(bool spatial) = 0;
  virtual void SetPosition(const Vector3& p) = 0;
  virtual void Play() = 0;  // from the current position; restarts a stopped voice at 0
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void Stop() = 0;  // back to 0
  virtual VoiceState state() = 0;
  // Playback position in frames of the clip.
  virtual int timeSamples() = 0;
  virtual void SetTimeSamples(int frames) = 0;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual std::string name() const = 0;
  virtual std::unique_ptr<AudioVoice> CreateVoice() = 0;
  virtual void SetListener(const Vector3& position, const Vector3& forward, const Vector3& up) = 0;
  virtual void SetMasterVolume(float volume) = 0;
  // A voice that plays a stream as a decoder fills it (AudioStreamVoice.h). The default gives an
  // OpenAL backend its buffer-queue voice and any other backend the voice that plays by the sound
  // clock without output; a backend may override it.
  virtual std::unique_ptr<AudioStreamVoice> CreateStreamVoice(std::shared_ptr<AudioStream> stream);
};

}  // namespace engine
