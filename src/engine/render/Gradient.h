#pragma once
// Colour along 0..1 from colour keys and alpha keys (each kept sorted by time).
// Blend interpolates between neighbouring keys; Fixed takes the first key at or after t (the
// last key beyond it), so each key's colour fills the span up to it. Before the first key and
// after the last the end keys hold. No keys: white, opaque.
#include <vector>

#include "engine/math/Color.h"

namespace engine {

enum class GradientMode { Blend, Fixed };

struct GradientColorKey {
  Color color;
  float time = 0;
};
struct GradientAlphaKey {
  float alpha = 1;
  float time = 0;
};

class Gradient {
 public:
  GradientMode mode = GradientMode::Blend;

  void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
  const std::vector<GradientColorKey>& colorKeys() const { return colorKeys_; }
  const std::vector<GradientAlphaKey>& alphaKeys() const { return alphaKeys_; }
  Color Evaluate(float t) const;

 private:
  std::vector<GradientColorKey> colorKeys_;
  std::vector<GradientAlphaKey> alphaKeys_;
};

}  // namespace engine
