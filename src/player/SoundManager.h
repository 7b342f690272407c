#pragma once
// The one place the player makes sound: the five effects, the experience's background sound,
// each world's sound and the tags' sounds. Every sound has its own player object (tag "Sound
// Player"), a child of the tag's object (heard from there) or of the sounds container (ambient).
// Tag sounds are registered by clip so the overlap rule can end them and their tags hear of
// their end. Main thread only; end callbacks may start other sounds (see PlayTagSound).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class AudioClip;
class AudioSource;
class SceneObject;
}  // namespace engine

namespace model {
struct Topic;
}

namespace player {

class SoundPlayerScript : public engine::Component {
 public:
  std::shared_ptr<engine::AudioClip> clip;
  float volume = 1;
  bool isBackgroundAudio = false;
  engine::Handle<engine::AudioSource> audioSource;
  bool focusLost = false;
  std::function<void()> onEndCallback;

  void Play(bool loop, bool isSpatialized);
  // The same, then watches for the end: the callback runs once, the first frame the source has
  // stopped by itself (a paused or focus-paused sound never ends).
  void Play(bool loop, bool isSpatialized, std::function<void()> onEnd);
  void Stop();
  void TriggerCallbackAndStop();
  void PauseAudioSource();
  void ResumeAudioSource();
  void Mute();
  void Unmute();
  bool IsPlaying() const;

  void Update() override;

 private:
  bool watchingEnd_ = false;
};

class SoundManager {
 public:
  enum class SoundEffect { Fail = 0, Pip = 1, Plop = 2, Pop = 3, Win = 4 };
  static constexpr const char* PlayerTag = "Sound Player";
  static constexpr const char* ContainerTag = "Sound Players Container";

  // Loads the effects and finds (or makes) the sounds container.
  static void Init();
  static std::shared_ptr<engine::AudioClip> EffectClip(SoundEffect effect);

  static SoundPlayerScript* CreateSoundPlayerScript(std::shared_ptr<engine::AudioClip> clip,
                                                    engine::SceneObject* objectToPlayTo, float volume,
                                                    bool loop, bool backgroundAudio);
  // Not registered, no end callback.
  static SoundPlayerScript* PlaySound(std::shared_ptr<engine::AudioClip> clip, engine::SceneObject* objectToPlayTo,
                                      float volume, bool loop, bool backgroundAudio);
  static SoundPlayerScript* AddEffect(SoundEffect effect, float volume, engine::SceneObject* objectToPlayTo);
  // Plays and registers a tag's sound. Unless overlap is allowed (the tag's CanSoundOverlap, else
  // the experience's), every other tag sound ends first with its callback. A start made from
  // inside such a callback (another tag starting its sound as a result) ends at once, as if heard.
  // A clip still registered is stopped (no callback) before it starts again: one player per clip.
  static SoundPlayerScript* PlayTagSound(std::shared_ptr<engine::AudioClip> clip, engine::SceneObject* objectToPlayTo,
                                         std::function<void()> onEndCallback, const model::Topic& tag,
                                         bool experienceCanSoundOverlap);
  // Stops the clip's tag sound without its callback.
  static void StopSound(const std::shared_ptr<engine::AudioClip>& clip);
  static void StopAllTagSoundsAndTriggerCallbacks();
  // Stops every player (keeping background ones unless killBackgroundAudio); no callbacks.
  static void KillAll(bool killBackgroundAudio);
  // The stored media file decoded (MP3 among others), or null: a media id without a local file
  // gives null silently, a file that does not decode is reported.
  static std::shared_ptr<engine::AudioClip> LoadAudioClipFromFile(const std::string& media,
                                                                  const std::map<std::string, std::string>& mediaLocalPaths);

  // The registry (tests and the experience's diagnostics).
  static size_t RegisteredTagSounds();
  static bool IsRegistered(const std::shared_ptr<engine::AudioClip>& clip);
  // Forgets clips, container and registry (a new engine run).
  static void Reset();
};

}  // namespace player
