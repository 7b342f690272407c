#pragma once
// Shapes for ray casts and overlap queries (there is no simulation). A collider takes part while
// it is enabled and its object is active in the hierarchy. Queries happen in world space, with
// the object's current transform.
// Ray casts do not report a collider whose volume contains the ray's origin (box, sphere, closed
// convex mesh); triangle meshes are hit on the front of their faces only, except a flat convex
// mesh (a picture plane), which is hit from both sides.
#include <limits>

#include "engine/core/Component.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/Bounds.h"
#include "engine/render/Ray.h"

namespace engine {

class Collider;
class SceneObject;

struct RaycastHit {
  Collider* collider = nullptr;
  Vector3 point;
  Vector3 normal;
  float distance = 0;
  int triangleIndex = -1;         // mesh colliders
  Vector3 barycentricCoordinate;  // mesh colliders
  Vector2 textureCoord;           // mesh colliders with UVs
  SceneObject* sceneObject() const;
  Transform* transform() const;
};

// An oriented box in world space.
struct OrientedBox {
  Vector3 center;
  Vector3 halfExtents;
  Quaternion rotation;
};

class Collider : public Component {
 public:
  ~Collider() override;
  bool isTrigger = false;

  // Colliders take part in queries (BroadPhase) while enabled and active.
  void OnEnable() override;
  void OnDisable() override;

  // What bounds() reads besides the transform; when it changes the bounds are made again.
  struct ShapeKey {
    Vector3 a;
    Vector3 b;
    float f = 0;
    const void* p = nullptr;
    uint64_t version = 0;
  };
  virtual ShapeKey shapeKey() const = 0;

  // World-space axis-aligned bounds.
  virtual Bounds bounds() const = 0;
  // Nearest hit within maxDistance (hit.collider is set by the caller).
  virtual bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const = 0;
  virtual bool Overlaps(const OrientedBox& box) const = 0;
  virtual bool OverlapsSphere(const Vector3& center, float radius) const = 0;
};

}  // namespace engine
