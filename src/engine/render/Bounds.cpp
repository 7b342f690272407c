/*
 * Box arithmetic on centre and extents, with corners derived when needed. Growing a box rebuilds
 * it through SetMinMax, while the tests and the distance work axis by axis.
 */
#include "engine/render/Bounds.h"

#include <cmath>
#include <limits>

namespace engine {

// From 2 to 6 on an axis gives extents 2 and centre 4. mn must not exceed mx, or the extents turn
// negative and Contains finds nothing.
void Bounds::SetMinMax(const Vector3& mn, const Vector3& mx) {
  extents = (mx - mn) * 0.5f;
  center = mn + extents;
}

void Bounds::Encapsulate(const Vector3& p) { SetMinMax(Vector3::Min(min(), p), Vector3::Max(max(), p)); }

// Two opposite corners are enough, as each axis grows on its own.
void Bounds::Encapsulate(const Bounds& o) {
  Encapsulate(o.center - o.extents);
  Encapsulate(o.center + o.extents);
}

bool Bounds::Contains(const Vector3& p) const {
  Vector3 a = min(), b = max();
  return p.x >= a.x && p.x <= b.x && p.y >= a.y && p.y <= b.y && p.z >= a.z && p.z <= b.z;
}

bool Bounds::Intersects(const Bounds& o) const {
  Vector3 a = min(), b = max(), c = o.min(), d = o.max();
  return a.x <= d.x && b.x >= c.x && a.y <= d.y && b.y >= c.y && a.z <= d.z && b.z >= c.z;
}

// Narrows the stretch of the ray that lies between both planes of each axis; an empty stretch is a
// miss and leaves distance unset. From z = -5 along +z, a box from -1 to 1 gives 4 and 6, so
// distance is 4. Starting tmin at 0 rules out boxes behind the origin.
bool Bounds::IntersectRay(const Ray& ray, float& distance) const {
  float tmin = 0.0f, tmax = std::numeric_limits<float>::infinity();
  Vector3 a = min(), b = max();
  for (int i = 0; i < 3; ++i) {
    float o = ray.origin[i], d = ray.direction[i];
    // Parallel to these planes, the ray never crosses them, so the origin must already lie between
    // them; dividing would give infinities or NaN.
    if (std::fabs(d) < 1e-12f) {
      if (o < a[i] || o > b[i]) return false;
      continue;
    }
    float t1 = (a[i] - o) / d, t2 = (b[i] - o) / d;
    if (t1 > t2) std::swap(t1, t2);
    tmin = std::max(tmin, t1);
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return false;
  }
  distance = tmin;
  return true;
}

// A point inside comes back unchanged, which makes SqrDistance 0 there.
Vector3 Bounds::ClosestPoint(const Vector3& p) const { return Vector3::Min(Vector3::Max(p, min()), max()); }

float Bounds::SqrDistance(const Vector3& p) const { return (ClosestPoint(p) - p).sqrMagnitude(); }

Bounds Bounds::Transform(const Bounds& b, const Matrix4x4& m) {
  Vector3 c = m.MultiplyPoint3x4(b.center);
  // Extents of a transformed box: |M| * e per axis.
  Vector3 e;
  // Absolute values keep opposite signs from cancelling: a quarter turn about z takes extents (1,
  // 2, 3) to (2, 1, 3).
  for (int r = 0; r < 3; ++r)
    e[r] = std::fabs(m(r, 0)) * b.extents.x + std::fabs(m(r, 1)) * b.extents.y + std::fabs(m(r, 2)) * b.extents.z;
  Bounds out;
  out.center = c;
  out.extents = e;
  return out;
}

bool operator==(const Bounds& a, const Bounds& b) { return a.center == b.center && a.extents == b.extents; }

}  // namespace engine
