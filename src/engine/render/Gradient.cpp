/*
 * Stores colour keys and alpha keys sorted by time and samples the two lists separately, through
 * one shared template, to make a colour.
 */
#include "engine/render/Gradient.h"

#include <algorithm>

namespace engine {

void Gradient::SetKeys(std::vector<GradientColorKey> c, std::vector<GradientAlphaKey> a) {
  // The sort is stable, so keys with equal times keep the caller's order. Two keys at 0.5 make a
  // hard step: t = 0.5 gives the first, and anything just above blends from the second.
  std::stable_sort(c.begin(), c.end(), [](auto& x, auto& y) { return x.time < y.time; });
  std::stable_sort(a.begin(), a.end(), [](auto& x, auto& y) { return x.time < y.time; });
  colorKeys_ = std::move(c);
  alphaKeys_ = std::move(a);
}

namespace {
// Index of the first key at or after t, or size() when t is beyond every key.
template <typename K>
size_t FirstAtOrAfter(const std::vector<K>& keys, float t) {
  size_t i = 0;
  while (i < keys.size() && keys[i].time < t) ++i;
  return i;
}

template <typename K, typename V, typename Get, typename Lerp>
V Sample(const std::vector<K>& keys, float t, GradientMode mode, V none, Get get, Lerp lerp) {
  if (keys.empty()) return none;
  size_t i = FirstAtOrAfter(keys, t);
  if (i >= keys.size()) return get(keys.back());
  if (i == 0 || mode == GradientMode::Fixed) return get(keys[i]);
  const K& a = keys[i - 1];
  const K& b = keys[i];
  float span = b.time - a.time;
  // Here a.time < t <= b.time. With keys at 0 and 0.5, t = 0.25 gives f = 0.5, halfway.
  float f = span > 0 ? (t - a.time) / span : 1.0f;
  return lerp(get(a), get(b), f);
}
}  // namespace

Color Gradient::Evaluate(float t) const {
  Color c = Sample(
      colorKeys_, t, mode, Color::white(), [](const GradientColorKey& k) { return k.color; },
      [](Color a, Color b, float f) { return Color::Lerp(a, b, f); });
  float alpha = Sample(
      alphaKeys_, t, mode, 1.0f, [](const GradientAlphaKey& k) { return k.alpha; },
      [](float a, float b, float f) { return a + (b - a) * f; });
  // Alpha comes from the alpha keys alone; the alpha inside a colour key is ignored.
  return {c.r, c.g, c.b, alpha};
}

}  // namespace engine
