/*
 * Holds the out-of-line parts of the vector type: checked indexing, a limited step towards a
 * target, projection, and two text forms, one rounded to two decimals and one in the stream's own
 * number format.
 */
#include "engine/math/Vector4.h"

#include <cstdio>
#include <ostream>
#include <stdexcept>

namespace engine {

float Vector4::operator[](int i) const {
  switch (i) {
    case 0: return x;
    case 1: return y;
    case 2: return z;
    case 3: return w;
    default: throw std::out_of_range("Invalid Vector4 index");
  }
}

float& Vector4::operator[](int i) {
  switch (i) {
    case 0: return x;
    case 1: return y;
    case 2: return z;
    case 3: return w;
    default: throw std::out_of_range("Invalid Vector4 index");
  }
}

Vector4 Vector4::MoveTowards(const Vector4& current, const Vector4& target,
                             float maxDistanceDelta) {
  Vector4 to = target - current;
  float sqDist = to.sqrMagnitude();
  // Comparing squares would lose the sign of maxDistanceDelta, hence the separate test: a negative
  // delta moves away from target. The zero case must return before the division below.
  if (sqDist == 0.0f || (maxDistanceDelta >= 0.0f && sqDist <= maxDistanceDelta * maxDistanceDelta))
    return target;
  return current + to / std::sqrt(sqDist) * maxDistanceDelta;
}

Vector4 Vector4::Project(const Vector4& a, const Vector4& b) {
  float sqrMag = Dot(b, b);
  // A b this short gives no usable direction and would be a tiny divisor.
  if (sqrMag < Mathf::Epsilon) return zero();
  return b * (Dot(a, b) / sqrMag);
}

std::string Vector4::ToString() const {
  char buf[128];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f, %.2f)", x, y, z, w);
  return buf;
}

std::ostream& operator<<(std::ostream& os, const Vector4& v) {
  return os << '(' << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ')';
}

}  // namespace engine
