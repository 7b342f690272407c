#pragma once
// Rotation as a unit quaternion (x, y, z, w), in the left-handed space of Vector3.
//
// Euler angles are degrees applied Z first, then X, then Y: Euler(x, y, z) == Y * X * Z, so a
// positive Y turns forward towards right, a positive X turns forward towards down and a
// positive Z turns right towards up. eulerAngles() reads a rotation back with each component in
// [0, 360) (X from the pitch in -90..90, so pitches above the horizon read as 270..360).
//
// == is approximate and sign-sensitive, like the engine the scene code was written for: two
// quaternions are equal when their dot product exceeds 1 - 1e-6. The default value is the
// identity (not the all-zero quaternion).
#include <iosfwd>
#include <string>

#include "engine/math/Vector3.h"

namespace engine {

struct Quaternion {
  static constexpr float kEpsilon = 0.000001f;

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static constexpr Quaternion identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

  // Throws std::out_of_range for an index outside 0..3.
  float operator[](int i) const;
  float& operator[](int i);

  void Set(float nx, float ny, float nz, float nw) {
    x = nx;
    y = ny;
    z = nz;
    w = nw;
  }

  // Degrees, applied Z, then X, then Y.
  static Quaternion Euler(float xDeg, float yDeg, float zDeg);
  static Quaternion Euler(const Vector3& eulerDeg) {
    return Euler(eulerDeg.x, eulerDeg.y, eulerDeg.z);
  }
  // Each component in [0, 360). At (near) straight up or down (X = 270 or 90) only Y is kept and
  // Z reads 0.
  Vector3 eulerAngles() const;
  void set_eulerAngles(const Vector3& e) { *this = Euler(e); }

  // Rotation of angle degrees about axis (normalised); identity for a zero axis.
  static Quaternion AngleAxis(float angleDeg, const Vector3& axis);
  // Angle in degrees (0..360) and unit axis; the axis is (1, 0, 0) for a (near) identity.
  void ToAngleAxis(float& angleDeg, Vector3& axis) const;

  // Z along forward, X along Cross(upwards, forward), Y along Cross(Z, X). Identity when forward
  // is zero; FromToRotation(forward(), forward) when upwards is zero or parallel to forward.
  static Quaternion LookRotation(const Vector3& forward, const Vector3& upwards = Vector3::up());
  // Shortest rotation taking the direction of from to the direction of to. Opposite directions
  // turn 180 degrees about an axis perpendicular to from; a zero vector gives the identity.
  static Quaternion FromToRotation(const Vector3& from, const Vector3& to);

  // Spherical interpolation along the shorter arc; t clamped to 0..1.
  static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
  static Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
  // Component interpolation along the shorter arc, normalised; t clamped to 0..1.
  static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
  static Quaternion LerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
  // Turns from towards to by at most maxDegreesDelta (a negative delta turns away).
  static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to,
                                  float maxDegreesDelta);

  // Angle in degrees between two rotations; 0 when they are == (within about 0.16 degrees).
  static float Angle(const Quaternion& a, const Quaternion& b);
  static float Dot(const Quaternion& a, const Quaternion& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  }
  static Quaternion Inverse(const Quaternion& q);
  // Unit quaternion; the identity for a (near) zero one.
  static Quaternion Normalize(const Quaternion& q);
  void Normalize() { *this = Normalize(*this); }
  Quaternion normalized() const { return Normalize(*this); }

  // "(x, y, z, w)" with five decimals.
  std::string ToString() const;
};

// Composition: (a * b) * v == a * (b * v).
Quaternion operator*(const Quaternion& a, const Quaternion& b);
// Rotates a point or direction.
Vector3 operator*(const Quaternion& q, const Vector3& v);
inline bool operator==(const Quaternion& a, const Quaternion& b) {
  return Quaternion::Dot(a, b) > 1.0f - Quaternion::kEpsilon;
}
inline bool operator!=(const Quaternion& a, const Quaternion& b) { return !(a == b); }

std::ostream& operator<<(std::ostream& os, const Quaternion& q);

}  // namespace engine
