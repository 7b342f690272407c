/*
 * Keeps one playback state per clip name and poses the objects below its owner from it. Start may
 * begin the default clip; Update then advances the enabled states and passes a wrapped time to
 * Apply, which finds the target transforms and samples the clip. The names in order_ set the order
 * of that work. AddClip and RemoveClip must change states_ and order_ together, since Update
 * indexes the map by those names and would create an empty state for a leftover one.
 */
#include "engine/model3d/ClipPlayer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

namespace engine {

namespace {
// fmod keeps the sign of x, so a negative remainder is moved up by m: -0.5 with m = 2 gives 1.5. m
// must be above zero, which Update checks first.
float PositiveMod(float x, float m) {
  float r = std::fmod(x, m);
  return r < 0 ? r + m : r;
}
}  // namespace

float AnimationState::normalizedTime() const {
  float l = length();
  return l > 0 ? time / l : 0.0f;
}

void AnimationState::set_normalizedTime(float t) { time = t * length(); }

void ClipPlayer::AddClip(std::shared_ptr<const ModelClip> c, const std::string& name) {
  if (!c) return;
  if (!states_.count(name)) order_.push_back(name);
  AnimationState& s = states_[name];
  // Replacing a clip keeps its place in order_ but resets time, speed, wrap mode and the targets
  // found for the old clip.
  s = AnimationState();
  s.name_ = name;
  s.clip_ = c;
  if (!clip_) clip_ = c;
}

void ClipPlayer::RemoveClip(const std::string& name) {
  auto it = states_.find(name);
  if (it == states_.end()) return;
  if (clip_ == it->second.clip_) clip_ = nullptr;
  states_.erase(it);
  order_.erase(std::remove(order_.begin(), order_.end(), name), order_.end());
}

std::shared_ptr<const ModelClip> ClipPlayer::GetClip(const std::string& name) const {
  auto it = states_.find(name);
  return it == states_.end() ? nullptr : it->second.clip_;
}

std::vector<std::string> ClipPlayer::clipNames() const { return order_; }

AnimationState* ClipPlayer::GetState(const std::string& name) {
  auto it = states_.find(name);
  return it == states_.end() ? nullptr : &it->second;
}

AnimationState* ClipPlayer::StateOf(const std::shared_ptr<const ModelClip>& c) {
  if (!c) return nullptr;
  // A clip added under several names yields the state whose name sorts first.
  for (auto& [n, s] : states_)
    if (s.clip_ == c) return &s;
  return nullptr;
}

bool ClipPlayer::Play() {
  AnimationState* s = StateOf(clip_);
  return s && Play(s->name_);
}

bool ClipPlayer::Play(const std::string& name) {
  AnimationState* s = GetState(name);
  if (!s) return false;
  for (auto& [n, other] : states_)
    if (&other != s) {
      other.enabled = false;
      other.time = 0;
    }
  s->enabled = true;
  return true;
}

void ClipPlayer::Stop() {
  for (auto& [n, s] : states_) {
    s.enabled = false;
    s.time = 0;
  }
}

void ClipPlayer::Stop(const std::string& name) {
  if (AnimationState* s = GetState(name)) {
    s->enabled = false;
    s->time = 0;
  }
}

bool ClipPlayer::isPlaying() const {
  for (auto& [n, s] : states_)
    if (s.enabled) return true;
  return false;
}

bool ClipPlayer::IsPlaying(const std::string& name) const {
  auto it = states_.find(name);
  return it != states_.end() && it->second.enabled;
}

WrapMode ClipPlayer::EffectiveWrap(const AnimationState& s) const {
  // Falls back from the state to the player and then to Once, so Default is never returned.
  WrapMode w = s.wrapMode == WrapMode::Default ? wrapMode : s.wrapMode;
  return w == WrapMode::Default ? WrapMode::Once : w;
}

void ClipPlayer::Apply(AnimationState& s, float time) {
  if (!s.clip_ || !sceneObject()) return;
  bool stale = !s.resolved_;
  // Only targets that were once found can go stale. Without found_, a path that matched nothing
  // would look dead and force a new lookup on each call.
  for (size_t i = 0; !stale && i < s.targets_.size(); ++i) stale = s.found_[i] && !s.targets_[i].alive();
  if (stale) {
    auto raw = s.clip_->Resolve(*sceneObject());
    s.targets_.assign(raw.begin(), raw.end());
    s.found_.clear();
    for (Transform* t : raw) s.found_.push_back(t != nullptr);
    s.resolved_ = true;
  }
  std::vector<Transform*> targets;
  targets.reserve(s.targets_.size());
  for (auto& h : s.targets_) targets.push_back(h.get());
  s.clip_->Sample(targets, time);
}

void ClipPlayer::Sample() {
  for (auto& [n, s] : states_)
    if (s.enabled) Apply(s, std::clamp(s.time, 0.0f, s.length()));
}

void ClipPlayer::Start() {
  if (playAutomatically && clip_ && !isPlaying()) Play();
}

void ClipPlayer::Update() {
  for (auto& name : order_) {
    AnimationState& s = states_[name];
    if (!s.enabled) continue;
    const float len = s.length();
    s.time += Time::deltaTime() * s.speed;
    float t = 0;
    switch (EffectiveWrap(s)) {
      case WrapMode::Loop:
        t = len > 0 ? PositiveMod(s.time, len) : 0.0f;
        break;
      case WrapMode::PingPong: {
        // One round trip lasts 2 * len: with len = 2 and time = 3, m is 3 and the pose is taken at
        // 4 - 3 = 1.
        float m = len > 0 ? PositiveMod(s.time, 2 * len) : 0.0f;
        t = m <= len ? m : 2 * len - m;
        break;
      }
      case WrapMode::ClampForever:
        t = std::clamp(s.time, 0.0f, len);
        break;
      default:
        if ((s.speed >= 0 && s.time >= len) || (s.speed < 0 && s.time <= 0)) {
          Apply(s, s.speed >= 0 ? len : 0.0f);
          s.enabled = false;
          s.time = 0;
          continue;
        }
        t = s.time;
        break;
    }
    Apply(s, t);
  }
}

}  // namespace engine
