/*
 * Turns keyed transform channels into poses. A clip's paths are first resolved to transforms under
 * a root, one slot per channel; sampling then evaluates every channel at one time and writes the
 * result into the local position, rotation or scale of its slot. Quaternions travel as Vector4 so
 * one value type serves all properties, and are normalized when turned back.
 */
#include "engine/model3d/ModelClip.h"

#include <algorithm>

#include "engine/core/SceneObject.h"

namespace engine {

namespace {
Vector4 Lerp(const Vector4& a, const Vector4& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}
Vector4 FromQ(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
Quaternion ToQ(const Vector4& v) { return Quaternion(v.x, v.y, v.z, v.w).normalized(); }
}  // namespace

Vector4 TrsChannel::Evaluate(float t) const {
  const size_t n = times.size();
  const bool cubic = interpolation == Interpolation::CubicSpline;
  // A cubic key takes three entries with the value in the middle: key 2 starts at index 6 and its
  // value is at 7.
  auto value = [&](size_t k) { return cubic ? values[3 * k + 1] : values[k]; };
  if (n == 0 || values.size() < (cubic ? 3 * n : n)) return {};
  if (t <= times[0]) return value(0);
  if (t >= times[n - 1]) return value(n - 1);
  // The two returns above leave t strictly inside the range, so k + 1 exists. With times 0, 1, 2
  // and t = 1.5, upper_bound gives index 2, k is 1 and s is 0.5.
  size_t k = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin()) - 1;
  float t0 = times[k], t1 = times[k + 1], dt = t1 - t0;
  float s = dt > 0 ? (t - t0) / dt : 0.0f;
  switch (interpolation) {
    case Interpolation::Step:
      return values[k];
    case Interpolation::Linear:
      if (property == Property::Rotation) return FromQ(Quaternion::SlerpUnclamped(ToQ(values[k]), ToQ(values[k + 1]), s));
      return Lerp(values[k], values[k + 1], s);
    case Interpolation::CubicSpline: {
      float s2 = s * s, s3 = s2 * s;
      const Vector4& v0 = values[3 * k + 1];
      const Vector4& b0 = values[3 * k + 2];  // out-tangent of key k
      const Vector4& a1 = values[3 * (k + 1)];  // in-tangent of key k + 1
      const Vector4& v1 = values[3 * (k + 1) + 1];
      // Tangents are per unit of time, hence the factor dt. At s = 0.5 both values weigh 0.5 and
      // the tangents 0.125 * dt and -0.125 * dt.
      float h00 = 2 * s3 - 3 * s2 + 1, h10 = (s3 - 2 * s2 + s) * dt, h01 = -2 * s3 + 3 * s2, h11 = (s3 - s2) * dt;
      Vector4 r(v0.x * h00 + b0.x * h10 + v1.x * h01 + a1.x * h11, v0.y * h00 + b0.y * h10 + v1.y * h01 + a1.y * h11,
                v0.z * h00 + b0.z * h10 + v1.z * h01 + a1.z * h11, v0.w * h00 + b0.w * h10 + v1.w * h01 + a1.w * h11);
      if (property == Property::Rotation) return FromQ(ToQ(r));
      return r;
    }
  }
  return value(k);
}

float ModelClip::length() const {
  float l = 0;
  for (auto& c : channels)
    if (!c.times.empty()) l = std::max(l, c.times.back());
  return l;
}

std::vector<Transform*> ModelClip::Resolve(SceneObject& root) const {
  std::vector<Transform*> out;
  out.reserve(channels.size());
  for (auto& c : channels) {
    Transform* t = &root.transform();
    if (!c.path.empty()) {
      size_t start = 0;
      while (t && start <= c.path.size()) {
        size_t slash = c.path.find('/', start);
        std::string part = c.path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        Transform* next = nullptr;
        for (Transform* child : t->children())
          if (child->sceneObject()->name == part) {
            next = child;
            break;
          }
        t = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
      }
    }
    // A path that was not found still pushes nullptr, because Sample pairs targets with channels
    // by index.
    out.push_back(t);
  }
  return out;
}

void ModelClip::Sample(const std::vector<Transform*>& targets, float time) const {
  for (size_t i = 0; i < channels.size() && i < targets.size(); ++i) {
    Transform* t = targets[i];
    if (!t) continue;
    Vector4 v = channels[i].Evaluate(time);
    switch (channels[i].property) {
      case TrsChannel::Property::Translation:
        t->set_localPosition({v.x, v.y, v.z});
        break;
      case TrsChannel::Property::Rotation:
        t->set_localRotation(ToQ(v));
        break;
      case TrsChannel::Property::Scale:
        t->set_localScale({v.x, v.y, v.z});
        break;
    }
  }
}

// Walks the tree by name on each call; resolve once and use the other overload for repeated
// sampling.
void ModelClip::Sample(SceneObject& root, float time) const { Sample(Resolve(root), time); }

}  // namespace engine
