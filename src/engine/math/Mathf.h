#pragma once
// Scalar helpers in float, with the rounding and wrapping rules the scene code relies on:
// Round is round-half-to-even, Sign(0) is 1, Repeat/DeltaAngle wrap into [0, length) and
// (-180, 180], Approximately compares relative to the larger magnitude.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace engine::Mathf {

inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float Deg2Rad = PI * 2.0f / 360.0f;
inline constexpr float Rad2Deg = 1.0f / Deg2Rad;
// Smallest positive float (denormal), as in the engine's Epsilon.
inline constexpr float Epsilon = std::numeric_limits<float>::denorm_min();
inline constexpr float Infinity = std::numeric_limits<float>::infinity();
inline constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();

inline float Abs(float f) { return std::fabs(f); }
inline int Abs(int v) { return v < 0 ? -v : v; }
inline float Min(float a, float b) { return a < b ? a : b; }
inline int Min(int a, int b) { return a < b ? a : b; }
inline float Max(float a, float b) { return a > b ? a : b; }
inline int Max(int a, int b) { return a > b ? a : b; }
// An empty list gives 0.
float Min(std::initializer_list<float> values);
int Min(std::initializer_list<int> values);
float Max(std::initializer_list<float> values);
int Max(std::initializer_list<int> values);

inline float Sqrt(float f) { return std::sqrt(f); }
inline float Pow(float f, float p) { return std::pow(f, p); }
inline float Exp(float p) { return std::exp(p); }
inline float Log(float f) { return std::log(f); }
inline float Log(float f, float base) { return std::log(f) / std::log(base); }
inline float Log10(float f) { return std::log10(f); }
inline float Sin(float f) { return std::sin(f); }
inline float Cos(float f) { return std::cos(f); }
inline float Tan(float f) { return std::tan(f); }
inline float Asin(float f) { return std::asin(f); }
inline float Acos(float f) { return std::acos(f); }
inline float Atan(float f) { return std::atan(f); }
inline float Atan2(float y, float x) { return std::atan2(y, x); }
inline float Floor(float f) { return std::floor(f); }
inline float Ceil(float f) { return std::ceil(f); }

// 1 for zero and positive values, -1 for negative ones.
inline float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }

// Round half to even (2.5 -> 2, 3.5 -> 4, -0.5 -> -0).
float Round(float f);
// The int conversions saturate at the int range; NaN gives 0.
int RoundToInt(float f);
int FloorToInt(float f);
int CeilToInt(float f);

inline float Clamp(float value, float min, float max) {
  if (value < min) return min;
  if (value > max) return max;
  return value;
}
inline int Clamp(int value, int min, int max) {
  if (value < min) return min;
  if (value > max) return max;
  return value;
}
inline float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }

inline float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
inline float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// Where value lies between a and b, clamped to 0..1; 0 when a == b.
inline float InverseLerp(float a, float b, float value) {
  return a != b ? Clamp01((value - a) / (b - a)) : 0.0f;
}

// t wrapped into [0, length].
inline float Repeat(float t, float length) {
  return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}
// t bounced between 0 and length.
inline float PingPong(float t, float length) {
  t = Repeat(t, length * 2.0f);
  return length - std::fabs(t - length);
}
// Shortest signed difference between two angles in degrees, in (-180, 180].
inline float DeltaAngle(float current, float target) {
  float delta = Repeat(target - current, 360.0f);
  if (delta > 180.0f) delta -= 360.0f;
  return delta;
}
// Lerp along the shortest way round, in degrees.
inline float LerpAngle(float a, float b, float t) {
  float delta = Repeat(b - a, 360.0f);
  if (delta > 180.0f) delta -= 360.0f;
  return a + delta * Clamp01(t);
}

inline float MoveTowards(float current, float target, float maxDelta) {
  if (std::fabs(target - current) <= maxDelta) return target;
  return current + Sign(target - current) * maxDelta;
}
inline float MoveTowardsAngle(float current, float target, float maxDelta) {
  float delta = DeltaAngle(current, target);
  if (-maxDelta < delta && delta < maxDelta) return target;
  return MoveTowards(current, current + delta, maxDelta);
}

// Hermite interpolation between from and to, t clamped to 0..1.
inline float SmoothStep(float from, float to, float t) {
  t = Clamp01(t);
  t = -2.0f * t * t * t + 3.0f * t * t;
  return to * t + from * (1.0f - t);
}

// Critically damped spring towards target; currentVelocity is carried between calls.
// deltaTime is explicit (pass Time::deltaTime()) so the math layer needs no clock.
float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                 float maxSpeed, float deltaTime);

// Equal within a millionth of the larger magnitude (or a few denormals near zero).
inline bool Approximately(float a, float b) {
  return std::fabs(b - a) < Max(0.000001f * Max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
}

}  // namespace engine::Mathf
