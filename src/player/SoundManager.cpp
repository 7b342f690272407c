/*
 * Plays sounds through SoundPlayer objects, one for each start, and keeps a registry of those
 * started for tags, keyed by clip. PlaySound and PlayTagSound both create a SoundPlayerScript,
 * hand it the clip and start it; its Update then polls the audio source and runs the end callback
 * when a sound that does not loop has finished. For tag sounds that callback is wrapped so the
 * entry leaves the registry before the caller's code runs. The registry and the container are
 * handles in one shared State, so they must be tested before use.
 */
#include "player/SoundManager.h"

#include <algorithm>
#include <vector>

#include "content/storage/ObfuscationHelper.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDecoder.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "model/Topic.h"
#include "telemetry/ErrorManager.h"

namespace player {

namespace {

struct State {
  std::shared_ptr<engine::AudioClip> effects[5];
  bool loaded = false;
  engine::Handle<engine::SceneObject> container;
  std::optional<std::string> currentlyStartingTag;
  std::map<std::string, engine::Handle<SoundPlayerScript>> tagSoundPlayers;
};
State& S() {
  static State s;
  return s;
}

std::string Key(const engine::AudioClip* clip) { return std::to_string(clip ? clip->GetInstanceID() : 0); }

engine::SceneObject* Container() {
  auto& s = S();
  // The cached handle turns false once its object is destroyed; the tag search then looks for an
  // existing container before a second one is made.
  if (s.container) return s.container.get();
  auto* engine = engine::Engine::Current();
  if (!engine) return nullptr;
  auto* found = engine->scene().FindWithTag(SoundManager::ContainerTag);
  if (!found) {
    found = engine::SceneObject::Create("Sound Players");
    found->tag = SoundManager::ContainerTag;
  }
  s.container = found;
  return found;
}

}  // namespace

// --- SoundPlayerScript ---

void SoundPlayerScript::Play(bool loop, bool isSpatialized) {
  auto* source = audioSource ? audioSource.get() : sceneObject()->AddComponent<engine::AudioSource>();
  audioSource = source;
  source->playOnAwake = false;
  source->set_loop(loop);
  source->set_clip(clip);
  source->set_volume(volume);
  source->set_spatialBlend(isSpatialized ? 1.0f : 0.0f);
  source->Play();
}

void SoundPlayerScript::Play(bool loop, bool isSpatialized, std::function<void()> onEnd) {
  Play(loop, isSpatialized);
  onEndCallback = std::move(onEnd);
  // A looping sound has no end of its own, so its callback runs only through
  // TriggerCallbackAndStop.
  watchingEnd_ = !loop;
}

// Ends the whole player, not just the sound: the object that carries this script is destroyed too.
// The end callback is not run; TriggerCallbackAndStop is the variant that runs it.
void SoundPlayerScript::Stop() {
  watchingEnd_ = false;
  if (auto* source = audioSource.get()) {
    source->Stop();
    engine::Destroy(source);
  }
  audioSource.reset();
  if (auto* obj = sceneObject()) engine::Destroy(obj);
}

void SoundPlayerScript::TriggerCallbackAndStop() {
  watchingEnd_ = false;
  // The callback is moved out before it is called, so a nested call finds none and cannot run it
  // twice. It may also destroy this player, hence the handle test before Stop.
  auto cb = std::move(onEndCallback);
  onEndCallback = nullptr;
  engine::Handle<SoundPlayerScript> self(this);
  if (cb) cb();
  if (self) Stop();
}

void SoundPlayerScript::PauseAudioSource() {
  if (auto* s = audioSource.get()) s->Pause();
}

void SoundPlayerScript::ResumeAudioSource() {
  if (auto* s = audioSource.get()) s->UnPause();
}

void SoundPlayerScript::Mute() {
  // Only the source is silenced; the volume field keeps its value for Unmute.
  if (auto* s = audioSource.get()) s->set_volume(0);
}

void SoundPlayerScript::Unmute() {
  if (auto* s = audioSource.get()) s->set_volume(volume);
}

bool SoundPlayerScript::IsPlaying() const {
  auto* s = audioSource.get();
  return s && s->isPlaying();
}

void SoundPlayerScript::Update() {
  auto* engine = engine::Engine::Current();
  const bool focused = !engine || engine->hasFocus();
  // focusLost makes this act on the change alone, so an unfocused player is paused once, not at
  // every update.
  if (!focused && !focusLost) {
    focusLost = true;
    PauseAudioSource();
  } else if (focused && focusLost) {
    focusLost = false;
    ResumeAudioSource();
  }
  // The end is the source having stopped by itself: not paused, not playing.
  if (!watchingEnd_ || focusLost) return;
  auto* s = audioSource.get();
  if (!s || s->isPlaying() || s->isPaused()) return;
  watchingEnd_ = false;
  auto cb = std::move(onEndCallback);
  onEndCallback = nullptr;
  if (cb) cb();  // the player stays, silent, until stopped or its parent goes
}

// --- SoundManager ---

void SoundManager::Init() {
  auto& s = S();
  static const char* paths[5] = {"sounds/fail3", "sounds/pip", "sounds/plop", "sounds/pop", "sounds/win"};
  // EffectClip uses the SoundEffect value as the index, so the order of the paths must follow that
  // enum.
  for (int i = 0; i < 5; ++i) s.effects[i] = engine::AudioDecoder::LoadResource(paths[i]);
  s.loaded = true;
  Container();
}

std::shared_ptr<engine::AudioClip> SoundManager::EffectClip(SoundEffect effect) {
  const int i = static_cast<int>(effect);
  return i >= 0 && i < 5 ? S().effects[i] : nullptr;
}

SoundPlayerScript* SoundManager::CreateSoundPlayerScript(std::shared_ptr<engine::AudioClip> clip,
                                                         engine::SceneObject* objectToPlayTo, float volume, bool,
                                                         bool backgroundAudio) {
  engine::SceneObject* parent = objectToPlayTo ? objectToPlayTo : Container();
  auto* obj = engine::SceneObject::Create("SoundPlayer", parent ? &parent->transform() : nullptr);
  obj->tag = PlayerTag;
  auto* p = obj->AddComponent<SoundPlayerScript>();
  p->clip = std::move(clip);
  p->isBackgroundAudio = backgroundAudio;
  p->volume = std::clamp(volume, 0.0f, 1.0f);
  return p;
}

SoundPlayerScript* SoundManager::PlaySound(std::shared_ptr<engine::AudioClip> clip, engine::SceneObject* objectToPlayTo,
                                           float volume, bool loop, bool backgroundAudio) {
  auto* p = CreateSoundPlayerScript(std::move(clip), objectToPlayTo, volume, loop, backgroundAudio);
  // Only a sound tied to an object is spatialized; one in the shared container plays with a
  // spatial blend of 0.
  p->Play(loop, objectToPlayTo != nullptr);
  return p;
}

SoundPlayerScript* SoundManager::AddEffect(SoundEffect effect, float volume, engine::SceneObject* objectToPlayTo) {
  return PlaySound(EffectClip(effect), objectToPlayTo, volume, false, false);
}

SoundPlayerScript* SoundManager::PlayTagSound(std::shared_ptr<engine::AudioClip> clip,
                                              engine::SceneObject* objectToPlayTo,
                                              std::function<void()> onEndCallback, const model::Topic& tag,
                                              bool experienceCanSoundOverlap) {
  auto& s = S();
  const std::string key = Key(clip.get());
  // The outermost start claims this slot. Say tag A starts and stops the others: a stopped sound's
  // callback may start tag B, which finds A in the slot and so does not stop the rest. If B cannot
  // overlap, it is ended at the bottom with its callback run and null returned; A then goes on,
  // plays and frees the slot.
  if (!s.currentlyStartingTag) s.currentlyStartingTag = tag.Id;
  const bool canOverlap = tag.CanSoundOverlap.value_or(false) || experienceCanSoundOverlap;
  if (!canOverlap && s.currentlyStartingTag == tag.Id) StopAllTagSoundsAndTriggerCallbacks();

  // One player per clip: an earlier start of the same clip is stopped, not left orphaned.
  if (auto it = s.tagSoundPlayers.find(key); it != s.tagSoundPlayers.end()) {
    auto old = it->second;
    s.tagSoundPlayers.erase(it);
    if (old) {
      old->onEndCallback = nullptr;
      old->Stop();
    }
  }

  auto* p = CreateSoundPlayerScript(clip, objectToPlayTo, tag.Volume.value_or(1.0f), false, false);
  engine::Handle<SoundPlayerScript> self(p);
  s.tagSoundPlayers[key] = self;
  // Only this player's own entry leaves the registry: a later start of the clip keeps its key.
  auto wrapper = [key, self, cb = std::move(onEndCallback)]() {
    auto& reg = S().tagSoundPlayers;
    if (auto it = reg.find(key); it != reg.end() && (!it->second || it->second == self)) reg.erase(it);
    if (cb) cb();
  };
  p->Play(false, objectToPlayTo != nullptr, std::move(wrapper));

  if (s.currentlyStartingTag == tag.Id) {
    s.currentlyStartingTag.reset();
  } else if (!canOverlap) {
    p->TriggerCallbackAndStop();
    return nullptr;
  }
  return p;
}

// Unlike StopAllTagSoundsAndTriggerCallbacks, this drops the end callback without running it.
void SoundManager::StopSound(const std::shared_ptr<engine::AudioClip>& clip) {
  auto& reg = S().tagSoundPlayers;
  auto it = reg.find(Key(clip.get()));
  if (it == reg.end()) return;
  auto player = it->second;
  reg.erase(it);
  if (player) {
    player->onEndCallback = nullptr;
    player->Stop();
  }
}

void SoundManager::StopAllTagSoundsAndTriggerCallbacks() {
  // Works on a copy, because the callbacks erase entries and may start new sounds, which would
  // break iteration over the map.
  std::vector<engine::Handle<SoundPlayerScript>> players;
  for (auto& [k, p] : S().tagSoundPlayers) players.push_back(p);
  for (auto& p : players)
    if (p) p->TriggerCallbackAndStop();
  // Players that the callbacks registered meanwhile stay; dead entries go.
  std::erase_if(S().tagSoundPlayers, [](const auto& e) { return !e.second; });
}

void SoundManager::KillAll(bool killBackgroundAudio) {
  auto* engine = engine::Engine::Current();
  if (engine) {
    // Searches the scene rather than the registry, since players made by PlaySound and AddEffect
    // are not registered. Background players are spared unless asked for.
    for (auto* obj : engine->scene().FindObjectsWithTag(PlayerTag)) {
      auto* p = obj->GetComponent<SoundPlayerScript>();
      if (!p || (p->isBackgroundAudio && !killBackgroundAudio)) continue;
      p->onEndCallback = nullptr;
      p->Stop();
    }
  }
  S().tagSoundPlayers.clear();
}

std::shared_ptr<engine::AudioClip> SoundManager::LoadAudioClipFromFile(
    const std::string& media, const std::map<std::string, std::string>& mediaLocalPaths) {
  auto it = mediaLocalPaths.find(media);
  if (it == mediaLocalPaths.end()) return nullptr;
  // A file whose reading or decoding throws is reported and gives null, the same result as a
  // medium with no local path.
  try {
    // Stored media are read like every other medium: without their padded head.
    const auto bytes = content::ObfuscationHelper::ReadAllBytesFromFile(it->second);
    return engine::AudioDecoder::Decode(bytes, it->second);
  } catch (const std::exception&) {
    telemetry::ErrorManager::Report("Could not load sound : " + media);
    return nullptr;
  }
}

size_t SoundManager::RegisteredTagSounds() {
  size_t n = 0;
  // Handles of destroyed players can linger in the map, so only live ones count.
  for (auto& [k, p] : S().tagSoundPlayers) n += p ? 1 : 0;
  return n;
}

bool SoundManager::IsRegistered(const std::shared_ptr<engine::AudioClip>& clip) {
  auto it = S().tagSoundPlayers.find(Key(clip.get()));
  return it != S().tagSoundPlayers.end() && it->second;
}

// Forgets clips, container and registry without stopping a player that is still running. Init has
// to run again before effects have clips.
void SoundManager::Reset() { S() = State{}; }

}  // namespace player
