#pragma once
// Axis-aligned box: centre and half-size (extents).
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector3.h"
#include "engine/render/Ray.h"

namespace engine {

struct Bounds {
  Vector3 center;
  Vector3 extents;

  Bounds() = default;
  Bounds(const Vector3& c, const Vector3& size) : center(c), extents(size * 0.5f) {}

  Vector3 size() const { return extents * 2.0f; }
  void set_size(const Vector3& s) { extents = s * 0.5f; }
  Vector3 min() const { return center - extents; }
  Vector3 max() const { return center + extents; }
  void SetMinMax(const Vector3& mn, const Vector3& mx);
  void Encapsulate(const Vector3& point);
  void Encapsulate(const Bounds& other);
  void Expand(float amount) { extents = extents + Vector3(amount, amount, amount) * 0.5f; }
  // Boundary counts as inside.
  bool Contains(const Vector3& point) const;
  bool Intersects(const Bounds& other) const;
  // Entry distance along the ray (0 when the origin is inside); false when the ray misses.
  bool IntersectRay(const Ray& ray, float& distance) const;
  Vector3 ClosestPoint(const Vector3& point) const;
  float SqrDistance(const Vector3& point) const;

  // The axis-aligned box around this box transformed by m.
  static Bounds Transform(const Bounds& b, const Matrix4x4& m);
};

bool operator==(const Bounds& a, const Bounds& b);
inline bool operator!=(const Bounds& a, const Bounds& b) { return !(a == b); }

}  // namespace engine
