/*
 * Feeds one second of a 440 Hz sine through a resampler in blocks and judges the joined output by
 * its length, sign changes and peak, for falling, rising and equal rates. One resampler serves all
 * blocks of a case, so a break at a block joint can show up as extra crossings or a wrong peak.
 * Rates of zero or below must throw at construction.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/speech/Resampler.h"

using engine::Resampler;

namespace {

// Sign changes of a signal: twice its frequency per second of samples.
int Crossings(const std::vector<float>& s, size_t from) {
  int n = 0;
  for (size_t i = from + 1; i < s.size(); ++i)
    if ((s[i - 1] < 0) != (s[i] < 0)) ++n;
  return n;
}

TEST(Resampler, BlocksJoinIntoTheSameToneAtTheNewRate) {
  struct Case {
    int in, out;
    size_t block;
  };
  for (const Case c : {Case{44100, 16000, 4410}, Case{8000, 16000, 800}, Case{48000, 16000, 1000}, Case{16000, 16000, 333}}) {
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
    const double pi = 3.14159265358979;
    std::vector<float> tone(static_cast<size_t>(c.in));  // one second of 440 Hz
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * static_cast<float>(std::sin(2 * pi * 440 * i / c.in));
    Resampler r(c.in, c.out);
    std::vector<float> out;
    for (size_t i = 0; i < tone.size(); i += c.block) {
      // The last block may be short: 16000 samples in blocks of 333 leave 16 for the end.
      std::vector<float> block(tone.begin() + static_cast<long>(i),
                               tone.begin() + static_cast<long>(std::min(tone.size(), i + c.block)));
      auto got = r.Process(block, i + c.block >= tone.size());
      out.insert(out.end(), got.begin(), got.end());
    }
    EXPECT_NEAR(static_cast<double>(out.size()), c.out, c.out * 0.01);
    EXPECT_NEAR(Crossings(out, 0), 880, 6);
    float peak = 0;
    // Only the middle half counts, which keeps the signal's start and end out of the peak.
    for (size_t i = out.size() / 4; i < out.size() * 3 / 4; ++i) peak = std::max(peak, std::fabs(out[i]));
    EXPECT_NEAR(peak, 0.5f, 0.03f);
  }
}

TEST(Resampler, RefusesRatesThatAreNotPositive) {
  EXPECT_THROW(Resampler(0, 16000), std::invalid_argument);
  EXPECT_THROW(Resampler(44100, -1), std::invalid_argument);
}

}  // namespace
