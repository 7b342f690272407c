/*
 * Implements the longer Vector2 operations: checked indexing, stepping, angles, clamping,
 * reflection, damping and text output. Functions that divide by a length first deal with the zero
 * case, so they return a defined value instead of NaN. Damping is delegated to the template shared
 * with Vector3.
 */
#include "engine/math/Vector2.h"

#include <cstdio>
#include <ostream>
#include <stdexcept>

#include "engine/math/SmoothDamp.h"

namespace engine {

float Vector2::operator[](int i) const {
  switch (i) {
    case 0: return x;
    case 1: return y;
    default: throw std::out_of_range("Invalid Vector2 index");
  }
}

float& Vector2::operator[](int i) {
  switch (i) {
    case 0: return x;
    case 1: return y;
    default: throw std::out_of_range("Invalid Vector2 index");
  }
}

Vector2 Vector2::MoveTowards(const Vector2& current, const Vector2& target,
                             float maxDistanceDelta) {
  Vector2 to = target - current;
  float sqDist = to.sqrMagnitude();
  // Equal points return here, before the division by dist. A negative delta skips the arrival
  // test, so it moves away from target.
  if (sqDist == 0.0f || (maxDistanceDelta >= 0.0f && sqDist <= maxDistanceDelta * maxDistanceDelta))
    return target;
  float dist = std::sqrt(sqDist);
  return current + to / dist * maxDistanceDelta;
}

float Vector2::Angle(const Vector2& from, const Vector2& to) {
  float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
  if (denominator < kEpsilonNormalSqrt) return 0.0f;
  // Rounding can push the quotient slightly past 1, where acos would return NaN.
  float dot = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
  return std::acos(dot) * Mathf::Rad2Deg;
}

float Vector2::SignedAngle(const Vector2& from, const Vector2& to) {
  // The 2D cross product supplies the sign: (1, 0) to (0, 1) gives 1, hence +90.
  return Angle(from, to) * Mathf::Sign(from.x * to.y - from.y * to.x);
}

Vector2 Vector2::ClampMagnitude(const Vector2& v, float maxLength) {
  if (v.sqrMagnitude() > maxLength * maxLength) return v.normalized() * maxLength;
  return v;
}

Vector2 Vector2::Reflect(const Vector2& direction, const Vector2& normal) {
  // Assumes a unit normal: (1, -1) against (0, 1) becomes (1, 1).
  return direction - 2.0f * Dot(normal, direction) * normal;
}

Vector2 Vector2::SmoothDamp(const Vector2& current, const Vector2& target, Vector2& currentVelocity,
                            float smoothTime, float maxSpeed, float deltaTime) {
  return detail::SmoothDampVector(current, target, currentVelocity, smoothTime, maxSpeed,
                                  deltaTime);
}

std::string Vector2::ToString() const {
  char buf[64];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f)", x, y);
  return buf;
}

std::ostream& operator<<(std::ostream& os, const Vector2& v) {
  // Uses the stream's own precision, not the two decimals of ToString.
  return os << '(' << v.x << ", " << v.y << ')';
}

}  // namespace engine
