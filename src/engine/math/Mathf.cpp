/*
 * Holds the scalar helpers too long to inline: list minimum and maximum, half-to-even rounding,
 * saturating int conversions and a damped spring step. The int conversions round in float first
 * and then share one saturating cast.
 */
#include "engine/math/Mathf.h"

#include <climits>

namespace engine::Mathf {

namespace {

template <typename T>
T MinOf(std::initializer_list<T> values) {
  if (values.size() == 0) return T{};
  T m = *values.begin();
  for (T v : values) m = v < m ? v : m;
  return m;
}

template <typename T>
T MaxOf(std::initializer_list<T> values) {
  if (values.size() == 0) return T{};
  T m = *values.begin();
  for (T v : values) m = v > m ? v : m;
  return m;
}

// float -> int without undefined behaviour on overflow or NaN.
int SaturateToInt(float f) {
  if (std::isnan(f)) return 0;
  // INT_MAX has no exact float, so the test is against 2^31, the first float too large to cast.
  if (f >= 2147483648.0f) return INT_MAX;
  if (f <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(f);
}

}  // namespace

float Min(std::initializer_list<float> values) { return MinOf(values); }
int Min(std::initializer_list<int> values) { return MinOf(values); }
float Max(std::initializer_list<float> values) { return MaxOf(values); }
int Max(std::initializer_list<int> values) { return MaxOf(values); }

float Round(float f) {
  float r = std::round(f);  // half away from zero
  // Ties go to the even neighbour by rounding half the value: 2.5 gives 2 * round(1.25) = 2, 3.5
  // gives 2 * round(1.75) = 4.
  if (std::fabs(f - std::trunc(f)) == 0.5f) r = 2.0f * std::round(f * 0.5f);
  return r;
}

int RoundToInt(float f) { return SaturateToInt(Round(f)); }
int FloorToInt(float f) { return SaturateToInt(std::floor(f)); }
int CeilToInt(float f) { return SaturateToInt(std::ceil(f)); }

float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                 float maxSpeed, float deltaTime) {
  smoothTime = Max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  // Padé approximation of exp(-x).
  float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float originalTo = target;
  float maxChange = maxSpeed * smoothTime;
  // Limits speed by pulling the target closer: from 0 to 10 with maxChange 2, change becomes -2
  // and the working target 2. originalTo keeps the real one for the overshoot test.
  change = Clamp(change, -maxChange, maxChange);
  target = current - change;
  float temp = (currentVelocity + omega * change) * deltaTime;
  currentVelocity = (currentVelocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;
  // Never overshoot the target.
  if ((originalTo - current > 0.0f) == (output > originalTo)) {
    // Velocity is cleared too, or the next call would carry the spring past the target.
    output = originalTo;
    currentVelocity = 0.0f;
  }
  return output;
}

}  // namespace engine::Mathf
