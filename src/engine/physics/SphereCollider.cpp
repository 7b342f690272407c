/*
 * Turns the local centre and radius into a world-space sphere on each call and hands the ray and
 * box tests to the shapes functions, so a moved or rescaled object needs no update step.
 */
#include "engine/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/physics/Shapes.h"

namespace engine {

Vector3 SphereCollider::worldCenter() const { return transform().TransformPoint(center); }

float SphereCollider::worldRadius() const {
  Vector3 s = transform().lossyScale();
  // Absolute values keep a mirrored (negative) scale from shrinking the radius.
  return radius * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
}

Bounds SphereCollider::bounds() const {
  float r = worldRadius();
  // This constructor takes the full size, hence 2 * r.
  return Bounds(worldCenter(), Vector3(2 * r, 2 * r, 2 * r));
}

bool SphereCollider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
  float d = 0;
  Vector3 c = worldCenter();
  if (!shapes::RaySphere(ray, c, worldRadius(), d) || d > maxDistance) return false;
  hit.distance = d;
  hit.point = ray.GetPoint(d);
  hit.normal = (hit.point - c).normalized();
  return true;
}

bool SphereCollider::Overlaps(const OrientedBox& box) const {
  return shapes::BoxSphere(box, worldCenter(), worldRadius());
}

bool SphereCollider::OverlapsSphere(const Vector3& c, float r) const {
  float rr = worldRadius() + r;
  // Compares squares to spare a root; touching counts.
  return (worldCenter() - c).sqrMagnitude() <= rr * rr;
}

}  // namespace engine
