#pragma once
// Property clips: curves of keyframes (linear between keys, held before the first and after the
// last) bound to a property of an object below the animated root. Built in code.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class SceneObject;

struct Keyframe {
  float time = 0;
  float value = 0;
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Keyframe> keys);
  static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
  static AnimationCurve Constant(float timeStart, float timeEnd, float value);

  void AddKey(float time, float value);
  const std::vector<Keyframe>& keys() const { return keys_; }
  float Evaluate(float time) const;
  float duration() const { return keys_.empty() ? 0.0f : keys_.back().time; }

 private:
  std::vector<Keyframe> keys_;  // sorted by time
};

// Receives the alpha of clips that animate transparency (canvas groups, graphics).
class IAlphaAnimatable {
 public:
  virtual ~IAlphaAnimatable() = default;
  virtual void SetAnimatedAlpha(float alpha) = 0;
};

enum class AnimatedProperty {
  LocalPositionX, LocalPositionY, LocalPositionZ,
  LocalScaleX, LocalScaleY, LocalScaleZ,
  LocalEulerX, LocalEulerY, LocalEulerZ,
  // Goes to the first IAlphaAnimatable component of the object.
  Alpha,
  // Goes to the binding's setter.
  Custom,
};

class AnimationClip {
 public:
  using Setter = std::function<void(SceneObject& target, float value)>;

  explicit AnimationClip(std::string name = "Clip");
  std::string name;
  // Looping clips wrap; others hold their last value.
  bool loop = false;

  // path: names of children from the animated root separated by '/', "" for the root itself.
  AnimationClip& SetCurve(const std::string& path, AnimatedProperty property, AnimationCurve curve);
  AnimationClip& SetCurve(const std::string& path, Setter setter, AnimationCurve curve);
  // The three local scale axes at once.
  AnimationClip& SetScaleCurve(const std::string& path, const AnimationCurve& curve);

  // The time of the last key of any curve.
  float length() const;
  // Applies every curve at time (wrapped or clamped by loop). Missing targets are skipped.
  void SampleAnimation(SceneObject& root, float time) const;

  static SceneObject* FindPath(SceneObject& root, const std::string& path);

 private:
  struct Binding {
    std::string path;
    AnimatedProperty property;
    Setter setter;
    AnimationCurve curve;
  };
  std::vector<Binding> bindings_;
};

}  // namespace engine
