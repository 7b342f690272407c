/*
 * Turns a time into property values and writes them to objects below a root. SampleAnimation fits
 * the time into the clip, then for each binding finds the target, evaluates the curve and passes
 * the value to a transform axis, an alpha receiver or a setter. Bindings run in the order they
 * were added, so a later one for the same property overwrites an earlier one. Targets are looked
 * up by name at every sample, so renamed or moved objects are picked up without rebinding.
 */
#include "engine/anim/AnimationClip.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace engine {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
  // The stable sort keeps keys of equal time in the order given, which lets two keys at one time
  // form a step.
  std::stable_sort(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  return AnimationCurve({{t0, v0}, {t1, v1}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) { return AnimationCurve({{t0, v}, {t1, v}}); }

void AnimationCurve::AddKey(float time, float value) {
  // The new key goes after those of equal time, matching the constructor's order.
  auto it = std::upper_bound(keys_.begin(), keys_.end(), time,
                             [](float t, const Keyframe& k) { return t < k.time; });
  keys_.insert(it, {time, value});
}

float AnimationCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0;
  if (time <= keys_.front().time) return keys_.front().value;
  if (time >= keys_.back().time) return keys_.back().value;
  // The time now lies between the first and last key, so hi has a key before it. With keys (0, 0)
  // and (2, 10), time 0.5 gives u = 0.25 and the value 2.5. At an inner step the later key wins.
  auto hi = std::upper_bound(keys_.begin(), keys_.end(), time,
                             [](float t, const Keyframe& k) { return t < k.time; });
  auto lo = hi - 1;
  float span = hi->time - lo->time;
  if (span <= 0) return hi->value;
  float u = (time - lo->time) / span;
  return lo->value + (hi->value - lo->value) * u;
}

AnimationClip::AnimationClip(std::string n) : name(std::move(n)) {}

AnimationClip& AnimationClip::SetCurve(const std::string& path, AnimatedProperty property, AnimationCurve curve) {
  bindings_.push_back({path, property, nullptr, std::move(curve)});
  return *this;
}

AnimationClip& AnimationClip::SetCurve(const std::string& path, Setter setter, AnimationCurve curve) {
  bindings_.push_back({path, AnimatedProperty::Custom, std::move(setter), std::move(curve)});
  return *this;
}

AnimationClip& AnimationClip::SetScaleCurve(const std::string& path, const AnimationCurve& curve) {
  SetCurve(path, AnimatedProperty::LocalScaleX, curve);
  SetCurve(path, AnimatedProperty::LocalScaleY, curve);
  return SetCurve(path, AnimatedProperty::LocalScaleZ, curve);
}

float AnimationClip::length() const {
  float l = 0;
  for (auto& b : bindings_) l = std::max(l, b.curve.duration());
  return l;
}

// Matches direct children level by level: "Body/Arm" takes the root's child Body, then its child
// Arm. Among siblings of one name the first wins, and a missing part gives null.
SceneObject* AnimationClip::FindPath(SceneObject& root, const std::string& path) {
  SceneObject* cur = &root;
  size_t start = 0;
  while (cur && start < path.size()) {
    size_t end = path.find('/', start);
    std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    SceneObject* next = nullptr;
    for (Transform* c : cur->transform().children())
      if (c->sceneObject()->name == part) {
        next = c->sceneObject();
        break;
      }
    cur = next;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return cur;
}

void AnimationClip::SampleAnimation(SceneObject& root, float time) const {
  float len = length();
  float t = time;
  // For a length of 2, time 5 becomes 1 when looping and 2 otherwise. A looping clip at exactly 2
  // is back at 0. Negative times count as 0.
  if (len > 0) t = loop ? std::fmod(std::max(time, 0.0f), len) : std::clamp(time, 0.0f, len);
  for (auto& b : bindings_) {
    SceneObject* target = FindPath(root, b.path);
    if (!target) continue;
    float v = b.curve.Evaluate(t);
    Transform& tr = target->transform();
    // Works on a copy of the vector, so the two axes the binding does not name keep their values.
    auto setAxis = [](Vector3 vec, int axis, float value) {
      vec[axis] = value;
      return vec;
    };
    switch (b.property) {
      case AnimatedProperty::LocalPositionX:
      case AnimatedProperty::LocalPositionY:
      case AnimatedProperty::LocalPositionZ:
        // The axis index is the distance from the X entry, so X, Y and Z must stay consecutive in
        // AnimatedProperty; LocalPositionY gives 1. Scale and Euler angles rely on the same order.
        tr.set_localPosition(setAxis(tr.localPosition(), static_cast<int>(b.property) - static_cast<int>(AnimatedProperty::LocalPositionX), v));
        break;
      case AnimatedProperty::LocalScaleX:
      case AnimatedProperty::LocalScaleY:
      case AnimatedProperty::LocalScaleZ:
        tr.set_localScale(setAxis(tr.localScale(), static_cast<int>(b.property) - static_cast<int>(AnimatedProperty::LocalScaleX), v));
        break;
      case AnimatedProperty::LocalEulerX:
      case AnimatedProperty::LocalEulerY:
      case AnimatedProperty::LocalEulerZ:
        tr.set_localEulerAngles(setAxis(tr.localEulerAngles(), static_cast<int>(b.property) - static_cast<int>(AnimatedProperty::LocalEulerX), v));
        break;
      case AnimatedProperty::Alpha:
        if (auto* a = target->GetComponent<IAlphaAnimatable>()) a->SetAnimatedAlpha(v);
        break;
      case AnimatedProperty::Custom:
        if (b.setter) b.setter(*target, v);
        break;
    }
  }
}

}  // namespace engine
