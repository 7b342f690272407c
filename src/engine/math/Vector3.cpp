/*
 * Implements the longer Vector3 operations, including projection and signed angles that need a
 * reference axis. Zero-length inputs are caught before each division by a length, and every
 * function except the mutable index and SmoothDamp leaves its arguments untouched. SmoothDamp
 * writes the new velocity back through its reference parameter.
 */
#include "engine/math/Vector3.h"

#include <cstdio>
#include <ostream>
#include <stdexcept>

#include "engine/math/SmoothDamp.h"

namespace engine {

float Vector3::operator[](int i) const {
  switch (i) {
    case 0: return x;
    case 1: return y;
    case 2: return z;
    default: throw std::out_of_range("Invalid Vector3 index");
  }
}

float& Vector3::operator[](int i) {
  switch (i) {
    case 0: return x;
    case 1: return y;
    case 2: return z;
    default: throw std::out_of_range("Invalid Vector3 index");
  }
}

Vector3 Vector3::MoveTowards(const Vector3& current, const Vector3& target,
                             float maxDistanceDelta) {
  Vector3 to = target - current;
  float sqDist = to.sqrMagnitude();
  // The zero test guards the division below. A negative delta never counts as arrival, so the
  // point retreats from target.
  if (sqDist == 0.0f || (maxDistanceDelta >= 0.0f && sqDist <= maxDistanceDelta * maxDistanceDelta))
    return target;
  float dist = std::sqrt(sqDist);
  return current + to / dist * maxDistanceDelta;
}

float Vector3::Angle(const Vector3& from, const Vector3& to) {
  float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
  if (denominator < kEpsilonNormalSqrt) return 0.0f;
  // Clamped because rounding may leave the range acos accepts.
  float dot = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
  return std::acos(dot) * Mathf::Rad2Deg;
}

float Vector3::SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
  // The cross product is perpendicular to both inputs, and its side relative to axis sets the
  // sign: forward to right about up gives +90.
  return Angle(from, to) * Mathf::Sign(Dot(axis, Cross(from, to)));
}

Vector3 Vector3::Project(const Vector3& v, const Vector3& onNormal) {
  float sqrMag = Dot(onNormal, onNormal);
  if (sqrMag < Mathf::Epsilon) return zero();
  // Dividing by the squared length means onNormal need not be a unit vector: (3, 4, 0) onto (2, 0,
  // 0) gives 6 / 4 = 1.5, hence (3, 0, 0).
  return onNormal * (Dot(v, onNormal) / sqrMag);
}

Vector3 Vector3::ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) {
  float sqrMag = Dot(planeNormal, planeNormal);
  if (sqrMag < Mathf::Epsilon) return v;
  return v - planeNormal * (Dot(v, planeNormal) / sqrMag);
}

Vector3 Vector3::Reflect(const Vector3& direction, const Vector3& normal) {
  // Unlike the projections, this does not divide by the normal's length, so normal must be a unit
  // vector.
  return direction - 2.0f * Dot(normal, direction) * normal;
}

Vector3 Vector3::ClampMagnitude(const Vector3& v, float maxLength) {
  float sqrMag = v.sqrMagnitude();
  // The square root is taken just when v is too long.
  if (sqrMag > maxLength * maxLength) return v / std::sqrt(sqrMag) * maxLength;
  return v;
}

Vector3 Vector3::SmoothDamp(const Vector3& current, const Vector3& target, Vector3& currentVelocity,
                            float smoothTime, float maxSpeed, float deltaTime) {
  return detail::SmoothDampVector(current, target, currentVelocity, smoothTime, maxSpeed,
                                  deltaTime);
}

std::string Vector3::ToString() const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", x, y, z);
  return buf;
}

std::ostream& operator<<(std::ostream& os, const Vector3& v) {
  // Precision follows the stream's settings, so the text can differ from ToString.
  return os << '(' << v.x << ", " << v.y << ", " << v.z << ')';
}

}  // namespace engine
