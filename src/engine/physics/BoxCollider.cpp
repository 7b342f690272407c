/*
 * Answers bounds, ray and overlap queries by building one world-space oriented box from the
 * transform at call time and handing it to the shape tests, so no cached geometry can go stale
 * here.
 */
#include "engine/physics/BoxCollider.h"

#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/physics/Shapes.h"

namespace engine {

OrientedBox BoxCollider::worldBox() const {
  const Transform& t = transform();
  Vector3 s = t.lossyScale();
  OrientedBox b;
  b.center = t.TransformPoint(center);
  b.rotation = t.rotation();
  // The fabs keeps extents non-negative under a mirroring scale: size 2 with scale -3 gives 3.
  b.halfExtents = Vector3(std::fabs(size.x * s.x), std::fabs(size.y * s.y), std::fabs(size.z * s.z)) * 0.5f;
  return b;
}

Bounds BoxCollider::bounds() const { return shapes::BoxBounds(worldBox()); }

bool BoxCollider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
  float d = 0;
  Vector3 n;
  // hit is written after both tests pass, so a miss leaves it untouched.
  if (!shapes::RayBox(ray, worldBox(), d, n) || d > maxDistance) return false;
  hit.distance = d;
  hit.point = ray.GetPoint(d);
  hit.normal = n;
  return true;
}

bool BoxCollider::Overlaps(const OrientedBox& box) const { return shapes::BoxBox(worldBox(), box); }
bool BoxCollider::OverlapsSphere(const Vector3& c, float r) const { return shapes::BoxSphere(worldBox(), c, r); }

}  // namespace engine
