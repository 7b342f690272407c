/*
 * Provides a four-float value type whose arithmetic is inline, while indexing, MoveTowards,
 * Project and the text output are only declared here. The work goes component by component with w
 * included, so lengths, distances and dot products treat w as a full fourth dimension. magnitude,
 * the normalising functions, Distance and == all rest on sqrMagnitude.
 */
#pragma once
// 4D vector (homogeneous points, matrix columns and rows). == is approximate like Vector3.
// Vector2 and Vector3 widen implicitly with zeros; narrowing is explicit.
#include <cmath>
#include <iosfwd>
#include <string>

#include "engine/math/Mathf.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

struct Vector4 {
  // Normalize returns zero for lengths up to this value; == uses its square, 1e-10, because it
  // compares squared lengths.
  static constexpr float kEpsilon = 0.00001f;

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr Vector4() = default;
  constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  constexpr Vector4(float x_, float y_, float z_) : x(x_), y(y_), z(z_), w(0.0f) {}
  constexpr Vector4(float x_, float y_) : x(x_), y(y_), z(0.0f), w(0.0f) {}
  constexpr Vector4(const Vector3& v) : x(v.x), y(v.y), z(v.z), w(0.0f) {}   // NOLINT: widening
  constexpr Vector4(const Vector2& v) : x(v.x), y(v.y), z(0.0f), w(0.0f) {}  // NOLINT: widening
  // Drops w without dividing by it: (2, 4, 6, 2) becomes (2, 4, 6), not (1, 2, 3).
  explicit constexpr operator Vector3() const { return {x, y, z}; }
  explicit constexpr operator Vector2() const { return {x, y}; }

  static constexpr Vector4 zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
  static constexpr Vector4 one() { return {1.0f, 1.0f, 1.0f, 1.0f}; }

  // Throws std::out_of_range for an index outside 0..3.
  float operator[](int i) const;
  // Refers to the member itself, so v[3] = 1 writes w.
  float& operator[](int i);

  void Set(float nx, float ny, float nz, float nw) {
    x = nx;
    y = ny;
    z = nz;
    w = nw;
  }

  // Saves the square root when only comparing lengths. The squares overflow to infinity once a
  // component passes about 1.8e19.
  float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  Vector4 normalized() const { return Normalize(*this); }
  void Normalize() { *this = Normalize(*this); }
  // Works on a copy: (3, 0, 4, 0) has length 5 and gives (0.6, 0, 0.8, 0). A NaN length fails the
  // comparison and so gives zero too.
  static Vector4 Normalize(const Vector4& v) {
    float m = v.magnitude();
    if (m > kEpsilon) return {v.x / m, v.y / m, v.z / m, v.w / m};
    return zero();
  }

  constexpr Vector4& operator+=(const Vector4& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    w += o.w;
    return *this;
  }
  constexpr Vector4& operator-=(const Vector4& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    w -= o.w;
    return *this;
  }
  constexpr Vector4& operator*=(float d) {
    x *= d;
    y *= d;
    z *= d;
    w *= d;
    return *this;
  }
  // The divisor is not checked; d must not be zero, or the components become infinite or NaN.
  constexpr Vector4& operator/=(float d) {
    x /= d;
    y /= d;
    z /= d;
    w /= d;
    return *this;
  }

  static float Dot(const Vector4& a, const Vector4& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  }
  static float Distance(const Vector4& a, const Vector4& b) {
    return Vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w).magnitude();
  }
  // A t outside 0..1 runs past the ends: from 2 to 6 with t = 1.5 gives 8.
  static Vector4 LerpUnclamped(const Vector4& a, const Vector4& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
            a.w + (b.w - a.w) * t};
  }
  static Vector4 Lerp(const Vector4& a, const Vector4& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
  }
  static Vector4 MoveTowards(const Vector4& current, const Vector4& target, float maxDistanceDelta);
  static Vector4 Project(const Vector4& a, const Vector4& b);
  static Vector4 Scale(const Vector4& a, const Vector4& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
  }
  void Scale(const Vector4& s) {
    x *= s.x;
    y *= s.y;
    z *= s.z;
    w *= s.w;
  }
  static Vector4 Min(const Vector4& a, const Vector4& b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z), Mathf::Min(a.w, b.w)};
  }
  static Vector4 Max(const Vector4& a, const Vector4& b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z), Mathf::Max(a.w, b.w)};
  }

  // "(x, y, z, w)" with two decimals.
  std::string ToString() const;
};

constexpr Vector4 operator+(const Vector4& a, const Vector4& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
constexpr Vector4 operator-(const Vector4& a, const Vector4& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
constexpr Vector4 operator-(const Vector4& a) { return {-a.x, -a.y, -a.z, -a.w}; }
constexpr Vector4 operator*(const Vector4& a, float d) {
  return {a.x * d, a.y * d, a.z * d, a.w * d};
}
constexpr Vector4 operator*(float d, const Vector4& a) {
  return {a.x * d, a.y * d, a.z * d, a.w * d};
}
constexpr Vector4 operator/(const Vector4& a, float d) {
  return {a.x / d, a.y / d, a.z / d, a.w / d};
}
inline bool operator==(const Vector4& a, const Vector4& b) {
  return (a - b).sqrMagnitude() < Vector4::kEpsilon * Vector4::kEpsilon;
}
inline bool operator!=(const Vector4& a, const Vector4& b) { return !(a == b); }

std::ostream& operator<<(std::ostream& os, const Vector4& v);

}  // namespace engine
