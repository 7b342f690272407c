/*
 * Keeps the playback settings in the component and mirrors them to a backend voice that is made on
 * first need. Setters store the value and forward it only if a voice exists; Voice() creates one,
 * or replaces it after the backend generation changes, and ApplyAll then pushes the stored
 * settings. The component callbacks drive the rest: enabling may start playback, disabling stops
 * it, and LateUpdate moves spatial voices and the listener.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace engine {

AudioSource::AudioSource() = default;
AudioSource::~AudioSource() = default;

// Go through this instead of voice_ for playback calls, because a voice from an earlier generation
// belongs to a replaced backend. The new voice receives the settings, but not the old position or
// play state.
AudioVoice& AudioSource::Voice() {
  if (!voice_ || voiceGeneration_ != AudioSystem::generation()) {
    voice_ = AudioSystem::backend()->CreateVoice();
    voiceGeneration_ = AudioSystem::generation();
    ApplyAll();
  }
  return *voice_;
}

void AudioSource::ApplyAll() {
  voice_->SetClip(clip_);
  voice_->SetLoop(loop_);
  voice_->SetVolume(mute_ ? 0.0f : volume_);
  voice_->SetPitch(pitch_);
  voice_->SetSpatial(spatial());
  if (sceneObject()) voice_->SetPosition(transform().position());
}

void AudioSource::set_clip(std::shared_ptr<AudioClip> clip) {
  clip_ = std::move(clip);
  if (voice_) Voice().SetClip(clip_);
}

void AudioSource::set_loop(bool loop) {
  loop_ = loop;
  if (voice_) Voice().SetLoop(loop);
}

void AudioSource::set_volume(float v) {
  // std::clamp would let NaN through, so it is turned into silence first.
  volume_ = std::clamp(std::isnan(v) ? 0.0f : v, 0.0f, 1.0f);
  if (voice_) Voice().SetVolume(mute_ ? 0.0f : volume_);
}

void AudioSource::set_pitch(float p) {
  pitch_ = p;
  if (voice_) Voice().SetPitch(p);
}

void AudioSource::set_mute(bool m) {
  mute_ = m;
  if (voice_) Voice().SetVolume(mute_ ? 0.0f : volume_);
}

void AudioSource::set_spatialBlend(float b) {
  spatialBlend_ = std::clamp(b, 0.0f, 1.0f);
  if (voice_) Voice().SetSpatial(spatial());
}

float AudioSource::time() {
  if (!clip_ || clip_->frequency() <= 0) return 0;
  return static_cast<float>(timeSamples()) / static_cast<float>(clip_->frequency());
}

void AudioSource::set_time(float seconds) {
  if (!clip_) return;
  // Rounds down to a whole frame: 0.5 seconds at 44100 Hz is frame 22050.
  set_timeSamples(static_cast<int>(std::floor(seconds * static_cast<float>(clip_->frequency()))));
}

int AudioSource::timeSamples() { return voice_ ? Voice().timeSamples() : 0; }

// Unlike the other setters this creates the voice when there is none, since the position is stored
// nowhere else and a later Play must start from it.
void AudioSource::set_timeSamples(int frames) { Voice().SetTimeSamples(frames); }

bool AudioSource::isPlaying() { return voice_ && Voice().state() == VoiceState::Playing; }

bool AudioSource::isPaused() { return voice_ && Voice().state() == VoiceState::Paused; }

namespace {
// The clip as the log names it: a file's own name, without its folders.
std::string Shown(const AudioClip& clip) { return std::filesystem::path(clip.name).filename().string(); }
}  // namespace

// Each start and stop is logged: what a run played can be read back from its log, whatever the
// backend (the null one included).
void AudioSource::Play() {
  if (!clip_) return;
  AudioVoice& v = Voice();
  if (sceneObject()) v.SetPosition(transform().position());
  // Stop rewinds to 0, so it is skipped for a stopped voice to keep a time set beforehand. A
  // playing or paused one does start over.
  if (v.state() != VoiceState::Stopped) v.Stop();
  v.Play();
  Log::Info("Audio: playing {}{}", Shown(*clip_), loop_ ? " (looping)" : "");
}

void AudioSource::Pause() {
  if (voice_) Voice().Pause();
}

void AudioSource::UnPause() {
  if (voice_) Voice().Resume();
}

void AudioSource::Stop() {
  if (!voice_) return;
  // Read before stopping, so that only a stop that ended something is logged; OnDisable also comes
  // through here for silent sources.
  const bool sounding = Voice().state() != VoiceState::Stopped;
  Voice().Stop();
  if (sounding && clip_) Log::Info("Audio: stopped {}", Shown(*clip_));
}

void AudioSource::OnEnable() {
  if (playOnAwake && clip_) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::LateUpdate() {
  // Sources that are not spatial skip the per-frame update; Play and ApplyAll still give them a
  // position.
  if (voice_ && spatial()) Voice().SetPosition(transform().position());
}

void AudioSource::OnDestroy() { voice_.reset(); }

void AudioListener::LateUpdate() {
  Transform& t = transform();
  AudioSystem::backend()->SetListener(t.position(), t.forward(), t.up());
}

}  // namespace engine
