#pragma once
// A box: center and size in the object's local space, scaled by the object's scale.
#include "engine/physics/Collider.h"

namespace engine {

class BoxCollider : public Collider {
 public:
  Vector3 center;
  Vector3 size{1, 1, 1};

  OrientedBox worldBox() const;
  Bounds bounds() const override;
  ShapeKey shapeKey() const override {
    return {center, size, 0, nullptr, 0};
  }
  bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const override;
  bool Overlaps(const OrientedBox& box) const override;
  bool OverlapsSphere(const Vector3& c, float r) const override;
};

}  // namespace engine
