#pragma once
// Triangles of a mesh as a collider. Without a mesh of its own it uses the MeshFilter's mesh on
// the same object. convex: the mesh is taken as a closed convex shell (a ray from inside hits
// nothing, a box inside overlaps); a flat convex mesh is hit from both sides. Concave meshes are
// hit on the front of their faces only and overlap only where a triangle meets the query shape.
#include <memory>

#include "engine/physics/Collider.h"
#include "engine/physics/MeshBvh.h"
#include "engine/render/Mesh.h"

namespace engine {

class MeshCollider : public Collider {
 public:
  bool convex = false;

  std::shared_ptr<Mesh> sharedMesh() const;
  void set_sharedMesh(std::shared_ptr<Mesh> m) { mesh_ = std::move(m); }

  Bounds bounds() const override;
  ShapeKey shapeKey() const override;
  bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const override;
  bool Overlaps(const OrientedBox& box) const override;
  bool OverlapsSphere(const Vector3& c, float r) const override;

 private:
  std::shared_ptr<const MeshBvh> Tree() const;
  bool ContainsLocal(const MeshBvh& tree, const Vector3& p) const;
  std::shared_ptr<Mesh> mesh_;
  mutable std::shared_ptr<const MeshBvh> tree_;
};

}  // namespace engine
