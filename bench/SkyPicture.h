#pragma once
// A synthetic equirectangular sky encoded as JPEG: gradients with noise, so the decoder works as
// hard as on a photograph (flat colours decode unrealistically fast).
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/image/ImageCodec.h"

namespace bench_support {

inline std::vector<uint8_t> MakeSkyJpeg(int w, int h, unsigned seed) {
  engine::ImageData img(w, h);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-24, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto c = [&](int v) { return static_cast<uint8_t>(std::clamp(v + noise(rng), 0, 255)); };
      img.Set(x, y, engine::Color32(c(x * 255 / w), c(y * 255 / h), c(((x + y) / 32) % 256), 255));
    }
  return engine::ImageCodec::EncodeJpeg(img, 90);
}

}  // namespace bench_support
