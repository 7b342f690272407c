#pragma once
// A bounding-volume tree over a mesh's triangles (in the mesh's own space), so ray casts and
// overlaps against large models visit a few triangles instead of all. Trees are shared between
// colliders of the same mesh (models are copied often) and rebuilt when the mesh changes.
// Immutable once built; For() is thread-safe.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/math/Vector3.h"
#include "engine/render/Mesh.h"

namespace engine {

class MeshBvh {
 public:
  static std::shared_ptr<const MeshBvh> For(const Mesh& mesh);
  explicit MeshBvh(const Mesh& mesh);

  uint64_t meshId() const { return meshId_; }
  uint64_t meshVersion() const { return version_; }
  const std::vector<Vector3>& vertices() const { return vertices_; }
  int triangleCount() const { return static_cast<int>(tris_.size() / 3); }
  // Corners of triangle i (in the mesh's triangle order over all sub-meshes).
  void Triangle(int i, Vector3& a, Vector3& b, Vector3& c) const;
  int Index(int triangle, int corner) const { return tris_[static_cast<size_t>(triangle) * 3 + corner]; }
  // True when the mesh has no thickness along some axis (a picture plane).
  bool flat() const { return flat_; }
  Vector3 min() const { return min_; }
  Vector3 max() const { return max_; }

  // Calls visit(triangle) for triangles whose boxes may meet the ray within maxT (t along dir,
  // which need not be a unit vector); visit returns a new maxT (a hit shortens the search).
  void Raycast(const Vector3& origin, const Vector3& dir, float maxT, const std::function<float(int)>& visit) const;
  // Calls visit(triangle) for triangles whose boxes meet [mn, mx].
  void Query(const Vector3& mn, const Vector3& mx, const std::function<void(int)>& visit) const;

 private:
  struct Node {
    Vector3 mn, mx;
    int first = 0, count = 0;  // leaf: triangles order_[first .. first + count)
    int left = -1, right = -1;  // inner node: children
  };
  int Build(int first, int count, std::vector<Vector3>& centroids);

  uint64_t meshId_ = 0, version_ = 0;
  std::vector<Vector3> vertices_;
  std::vector<int> tris_;
  std::vector<int> order_;
  std::vector<Node> nodes_;
  Vector3 min_, max_;
  bool flat_ = false;
};

}  // namespace engine
