#pragma once
// Plays the transform clips of a model on the object tree below its own object, one clip at a
// time. Each clip has a state (time, speed, wrap mode). Every frame (Update) the playing state
// advances by the scaled frame time x speed and the clip is sampled at the wrapped time:
//   Once (and Default): stops at the end it runs towards (the last key going forward, 0 going
//     backward with a negative speed), leaving that pose; the state's time goes back to 0;
//   Loop: wraps around; PingPong: runs back and forth; ClampForever: holds the end, still playing.
// Play(name) stops the other states and does not rewind a state that is already playing.
// With playAutomatically, the default clip starts when the component starts.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/model3d/ModelClip.h"

namespace engine {

class ClipPlayer;

class AnimationState {
 public:
  std::string name() const { return name_; }
  const std::shared_ptr<const ModelClip>& clip() const { return clip_; }
  float length() const { return clip_ ? clip_->length() : 0.0f; }
  float time = 0;
  float speed = 1;
  // Default: the player's wrapMode.
  WrapMode wrapMode = WrapMode::Default;
  bool enabled = false;  // playing
  float normalizedTime() const;
  void set_normalizedTime(float t);

 private:
  friend class ClipPlayer;
  std::string name_;
  std::shared_ptr<const ModelClip> clip_;
  std::vector<Handle<Transform>> targets_;
  std::vector<bool> found_;
  bool resolved_ = false;
};

class ClipPlayer : public Component {
 public:
  bool playAutomatically = true;
  WrapMode wrapMode = WrapMode::Once;

  // Adds (or replaces) a clip under name; the first clip added becomes the default clip.
  void AddClip(std::shared_ptr<const ModelClip> clip, const std::string& name);
  void RemoveClip(const std::string& name);
  int GetClipCount() const { return static_cast<int>(states_.size()); }
  std::shared_ptr<const ModelClip> GetClip(const std::string& name) const;
  std::vector<std::string> clipNames() const;

  // The default clip (played by Play()); nullptr for none.
  std::shared_ptr<const ModelClip> clip() const { return clip_; }
  void set_clip(std::shared_ptr<const ModelClip> c) { clip_ = std::move(c); }

  // nullptr for an unknown name.
  AnimationState* GetState(const std::string& name);
  AnimationState* operator[](const std::string& name) { return GetState(name); }

  // False when there is nothing to play.
  bool Play();
  bool Play(const std::string& name);
  void Stop();
  void Stop(const std::string& name);
  bool isPlaying() const;
  bool IsPlaying(const std::string& name) const;
  // Applies the playing states at their current time now.
  void Sample();

  void Start() override;
  void Update() override;

 private:
  AnimationState* StateOf(const std::shared_ptr<const ModelClip>& c);
  void Apply(AnimationState& s, float time);
  WrapMode EffectiveWrap(const AnimationState& s) const;
  std::map<std::string, AnimationState> states_;
  std::vector<std::string> order_;
  std::shared_ptr<const ModelClip> clip_;
};

}  // namespace engine
