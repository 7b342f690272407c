/*
 * Provides a small value type whose arithmetic is inline, with the longer algorithms declared here
 * and defined separately. Operators and most static functions return new vectors, while Set,
 * Normalize, the member Scale and the compound assignments change the object in place. Lengths
 * below a small threshold count as zero when normalising, and the same threshold decides equality.
 */
#pragma once
// 2D vector (UI positions, sizes, touch deltas). == is approximate: two vectors are equal when
// the distance between them is below 1e-5.
#include <cmath>
#include <iosfwd>
#include <string>

#include "engine/math/Mathf.h"

namespace engine {

struct Vector2 {
  // A length, so == squares it before comparing it with a squared distance.
  static constexpr float kEpsilon = 0.00001f;
  // Compared in Angle with the product of the two lengths, so it is far smaller than kEpsilon.
  static constexpr float kEpsilonNormalSqrt = 1e-15f;

  float x = 0.0f;
  float y = 0.0f;

  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

  static constexpr Vector2 zero() { return {0.0f, 0.0f}; }
  static constexpr Vector2 one() { return {1.0f, 1.0f}; }
  static constexpr Vector2 up() { return {0.0f, 1.0f}; }
  static constexpr Vector2 down() { return {0.0f, -1.0f}; }
  static constexpr Vector2 left() { return {-1.0f, 0.0f}; }
  static constexpr Vector2 right() { return {1.0f, 0.0f}; }

  // Throws std::out_of_range for an index other than 0 or 1.
  float operator[](int i) const;
  // Returns a reference, so v[1] = 3 writes y.
  float& operator[](int i);

  void Set(float nx, float ny) {
    x = nx;
    y = ny;
  }

  // Avoids the square root; compare it with a squared limit.
  float sqrMagnitude() const { return x * x + y * y; }
  float magnitude() const { return std::sqrt(x * x + y * y); }
  // Unit vector in the same direction, or zero for a (near) zero vector.
  Vector2 normalized() const {
    Vector2 v = *this;
    v.Normalize();
    return v;
  }
  void Normalize() {
    // The length is taken once, before x changes, because both divisions need the original value:
    // (3, 4) has length 5 and becomes (0.6, 0.8).
    float m = magnitude();
    if (m > kEpsilon) {
      x /= m;
      y /= m;
    } else {
      // Dividing by such a small length would magnify rounding noise, or give NaN at exactly zero.
      x = y = 0.0f;
    }
  }

  constexpr Vector2& operator+=(const Vector2& o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  constexpr Vector2& operator-=(const Vector2& o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  constexpr Vector2& operator*=(float d) {
    x *= d;
    y *= d;
    return *this;
  }
  // There is no check for zero; a zero divisor yields infinities or NaN.
  constexpr Vector2& operator/=(float d) {
    x /= d;
    y /= d;
    return *this;
  }

  static float Dot(const Vector2& a, const Vector2& b) { return a.x * b.x + a.y * b.y; }
  static float Distance(const Vector2& a, const Vector2& b) {
    float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
  }
  // Values of t outside 0..1 extrapolate: from (0, 0) to (10, 0), t 1.5 gives (15, 0).
  static Vector2 LerpUnclamped(const Vector2& a, const Vector2& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  }
  static Vector2 Lerp(const Vector2& a, const Vector2& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
  }
  static Vector2 MoveTowards(const Vector2& current, const Vector2& target, float maxDistanceDelta);
  // Unsigned angle in degrees, 0..180; 0 when either vector is (near) zero.
  static float Angle(const Vector2& from, const Vector2& to);
  // Angle in degrees, positive counter-clockwise from `from` to `to`.
  static float SignedAngle(const Vector2& from, const Vector2& to);
  static Vector2 Scale(const Vector2& a, const Vector2& b) { return {a.x * b.x, a.y * b.y}; }
  void Scale(const Vector2& s) {
    x *= s.x;
    y *= s.y;
  }
  // Works per component, so the result may equal neither input: (1, 5) and (3, 2) give (1, 2).
  static Vector2 Min(const Vector2& a, const Vector2& b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)};
  }
  static Vector2 Max(const Vector2& a, const Vector2& b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)};
  }
  // Shortens v to maxLength when it is longer and otherwise returns it unchanged.
  static Vector2 ClampMagnitude(const Vector2& v, float maxLength);
  // Rotated 90 degrees counter-clockwise.
  static Vector2 Perpendicular(const Vector2& v) { return {-v.y, v.x}; }
  static Vector2 Reflect(const Vector2& direction, const Vector2& normal);
  // currentVelocity is both read and updated, so the caller must keep it between steps and pass
  // the same variable again.
  static Vector2 SmoothDamp(const Vector2& current, const Vector2& target, Vector2& currentVelocity,
                            float smoothTime, float maxSpeed, float deltaTime);

  // "(x, y)" with two decimals.
  std::string ToString() const;
};

constexpr Vector2 operator+(const Vector2& a, const Vector2& b) { return {a.x + b.x, a.y + b.y}; }
constexpr Vector2 operator-(const Vector2& a, const Vector2& b) { return {a.x - b.x, a.y - b.y}; }
constexpr Vector2 operator-(const Vector2& a) { return {-a.x, -a.y}; }
// Component-wise product and quotient.
constexpr Vector2 operator*(const Vector2& a, const Vector2& b) { return {a.x * b.x, a.y * b.y}; }
// A zero component in b gives infinity or NaN in that component.
constexpr Vector2 operator/(const Vector2& a, const Vector2& b) { return {a.x / b.x, a.y / b.y}; }
constexpr Vector2 operator*(const Vector2& a, float d) { return {a.x * d, a.y * d}; }
constexpr Vector2 operator*(float d, const Vector2& a) { return {a.x * d, a.y * d}; }
constexpr Vector2 operator/(const Vector2& a, float d) { return {a.x / d, a.y / d}; }
// Not transitive: points at x 0, 0.000008 and 0.000016 match their neighbours, but the outer two
// differ. Do not rely on it for hashing or sorted keys.
inline bool operator==(const Vector2& a, const Vector2& b) {
  float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy < Vector2::kEpsilon * Vector2::kEpsilon;
}
// Being the negation of ==, it is true when a component is NaN.
inline bool operator!=(const Vector2& a, const Vector2& b) { return !(a == b); }

std::ostream& operator<<(std::ostream& os, const Vector2& v);

}  // namespace engine
