#pragma once
// Plays an AudioClip through the current audio backend (AudioSystem).
// isPlaying is false once a non-looping clip has played to its end, and time is then back at 0.
// Disabling the component or its object stops playback. A spatial source (spatialBlend > 0.5) is
// heard from its object's position, followed every frame.
#include <memory>

#include "engine/audio/AudioBackend.h"
#include "engine/core/Component.h"

namespace engine {

class AudioClip;

class AudioSource : public Component {
 public:
  AudioSource();
  ~AudioSource() override;

  std::shared_ptr<AudioClip> clip() const { return clip_; }
  void set_clip(std::shared_ptr<AudioClip> clip);

  bool loop() const { return loop_; }
  void set_loop(bool loop);
  float volume() const { return volume_; }
  void set_volume(float v);  // clamped to 0..1
  float pitch() const { return pitch_; }
  void set_pitch(float p);
  bool mute() const { return mute_; }
  void set_mute(bool m);
  // 0: plays as it is (2D), 1: heard from the object (3D).
  float spatialBlend() const { return spatialBlend_; }
  void set_spatialBlend(float b);
  bool playOnAwake = true;

  // Seconds and frames into the clip.
  float time();
  void set_time(float seconds);
  int timeSamples();
  void set_timeSamples(int frames);

  bool isPlaying();
  bool isPaused();

  // Plays from the start (or from a time set while stopped); restarts a playing source.
  void Play();
  void Pause();
  void UnPause();
  void Stop();

  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  AudioVoice& Voice();
  void ApplyAll();
  bool spatial() const { return spatialBlend_ > 0.5f; }

  std::unique_ptr<AudioVoice> voice_;
  uint64_t voiceGeneration_ = 0;
  std::shared_ptr<AudioClip> clip_;
  bool loop_ = false;
  float volume_ = 1;
  float pitch_ = 1;
  bool mute_ = false;
  float spatialBlend_ = 0;
};

// The ears of the scene: the backend's listener follows this object's pose each frame.
class AudioListener : public Component {
 public:
  void LateUpdate() override;
  void OnEnable() override { LateUpdate(); }
};

}  // namespace engine
