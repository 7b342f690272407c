#pragma once
// 3D vector in the scene's left-handed space (+X right, +Y up, +Z forward, metres).
// == is approximate: two vectors are equal when the distance between them is below 1e-5.
// A Vector2 widens implicitly to (x, y, 0); narrowing back to Vector2 is explicit.
#include <cmath>
#include <iosfwd>
#include <string>

#include "engine/math/Mathf.h"
#include "engine/math/Vector2.h"

namespace engine {

struct Vector3 {
  static constexpr float kEpsilon = 0.00001f;
  static constexpr float kEpsilonNormalSqrt = 1e-15f;

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr Vector3(float x_, float y_) : x(x_), y(y_), z(0.0f) {}
  constexpr Vector3(const Vector2& v) : x(v.x), y(v.y), z(0.0f) {}  // NOLINT: widening
  explicit constexpr operator Vector2() const { return {x, y}; }

  static constexpr Vector3 zero() { return {0.0f, 0.0f, 0.0f}; }
  static constexpr Vector3 one() { return {1.0f, 1.0f, 1.0f}; }
  static constexpr Vector3 up() { return {0.0f, 1.0f, 0.0f}; }
  static constexpr Vector3 down() { return {0.0f, -1.0f, 0.0f}; }
  static constexpr Vector3 left() { return {-1.0f, 0.0f, 0.0f}; }
  static constexpr Vector3 right() { return {1.0f, 0.0f, 0.0f}; }
  static constexpr Vector3 forward() { return {0.0f, 0.0f, 1.0f}; }
  static constexpr Vector3 back() { return {0.0f, 0.0f, -1.0f}; }

  // Throws std::out_of_range for an index outside 0..2.
  float operator[](int i) const;
  float& operator[](int i);

  void Set(float nx, float ny, float nz) {
    x = nx;
    y = ny;
    z = nz;
  }

  float sqrMagnitude() const { return x * x + y * y + z * z; }
  float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  // Unit vector in the same direction, or zero for a (near) zero vector.
  Vector3 normalized() const { return Normalize(*this); }
  void Normalize() { *this = Normalize(*this); }
  static Vector3 Normalize(const Vector3& v) {
    float m = v.magnitude();
    if (m > kEpsilon) return {v.x / m, v.y / m, v.z / m};
    return zero();
  }

  constexpr Vector3& operator+=(const Vector3& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  constexpr Vector3& operator-=(const Vector3& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  constexpr Vector3& operator*=(float d) {
    x *= d;
    y *= d;
    z *= d;
    return *this;
  }
  constexpr Vector3& operator/=(float d) {
    x /= d;
    y /= d;
    z /= d;
    return *this;
  }

  static float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // The usual formula; in this left-handed space Cross(right, up) == forward.
  static Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Distance(const Vector3& a, const Vector3& b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  static Vector3 LerpUnclamped(const Vector3& a, const Vector3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
  }
  static Vector3 Lerp(const Vector3& a, const Vector3& b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
  }
  // Moves current towards target by at most maxDistanceDelta (a negative delta moves away).
  static Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta);
  // Unsigned angle in degrees, 0..180; 0 when either vector is (near) zero.
  static float Angle(const Vector3& from, const Vector3& to);
  // Angle from `from` to `to`, negative when the turn about `axis` is clockwise seen along it.
  static float SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis);
  // Projection onto the line of onNormal; zero when onNormal is zero.
  static Vector3 Project(const Vector3& v, const Vector3& onNormal);
  // v minus its part along planeNormal; v itself when planeNormal is zero.
  static Vector3 ProjectOnPlane(const Vector3& v, const Vector3& planeNormal);
  static Vector3 Reflect(const Vector3& direction, const Vector3& normal);
  static Vector3 Scale(const Vector3& a, const Vector3& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
  }
  void Scale(const Vector3& s) {
    x *= s.x;
    y *= s.y;
    z *= s.z;
  }
  static Vector3 Min(const Vector3& a, const Vector3& b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
  }
  static Vector3 Max(const Vector3& a, const Vector3& b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
  }
  static Vector3 ClampMagnitude(const Vector3& v, float maxLength);
  static Vector3 SmoothDamp(const Vector3& current, const Vector3& target, Vector3& currentVelocity,
                            float smoothTime, float maxSpeed, float deltaTime);

  // "(x, y, z)" with two decimals.
  std::string ToString() const;
};

constexpr Vector3 operator+(const Vector3& a, const Vector3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr Vector3 operator-(const Vector3& a, const Vector3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr Vector3 operator-(const Vector3& a) { return {-a.x, -a.y, -a.z}; }
constexpr Vector3 operator*(const Vector3& a, float d) { return {a.x * d, a.y * d, a.z * d}; }
constexpr Vector3 operator*(float d, const Vector3& a) { return {a.x * d, a.y * d, a.z * d}; }
constexpr Vector3 operator/(const Vector3& a, float d) { return {a.x / d, a.y / d, a.z / d}; }
inline bool operator==(const Vector3& a, const Vector3& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz < Vector3::kEpsilon * Vector3::kEpsilon;
}
inline bool operator!=(const Vector3& a, const Vector3& b) { return !(a == b); }

std::ostream& operator<<(std::ostream& os, const Vector3& v);

}  // namespace engine
