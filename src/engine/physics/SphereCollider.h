#pragma once
#include "engine/physics/Collider.h"

namespace engine {

// A sphere: center in local space; the radius scales with the largest axis of the object's scale.
class SphereCollider : public Collider {
 public:
  Vector3 center;
  float radius = 0.5f;

  Vector3 worldCenter() const;
  float worldRadius() const;
  Bounds bounds() const override;
  ShapeKey shapeKey() const override {
    return {center, Vector3::zero(), radius, nullptr, 0};
  }
  bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const override;
  bool Overlaps(const OrientedBox& box) const override;
  bool OverlapsSphere(const Vector3& c, float r) const override;
};

}  // namespace engine
