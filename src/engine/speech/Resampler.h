#pragma once
// Streaming sample-rate conversion of mono audio (libsamplerate), block by block: the filter
// state carries over between blocks, so the blocks join without clicks.
#include <vector>

namespace engine {

class Resampler {
 public:
  Resampler(int inRate, int outRate);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  // Converts a block; endOfInput flushes what the filter holds.
  std::vector<float> Process(const std::vector<float>& in, bool endOfInput = false);

 private:
  void* state_ = nullptr;
  double ratio_;
  bool passThrough_;
};

}  // namespace engine
