#pragma once
// Triangle meshes. Vertex arrays (positions, UVs, normals, colours) and one triangle list per
// sub-mesh. Winding: a triangle is seen from its front when its corners run clockwise for the
// viewer (left-handed space), and its normal Cross(b - a, c - a) points towards that viewer.
// Backends upload a mesh again whenever version() changes.
//
// Builders (all centred on the origin):
//   CreateQuad(w, h)       in the XY plane, seen from its -Z side (front faces -Z), UV (0,0) at
//                          the lower-left corner (-w/2, -h/2).
//   CreatePlane(w, d)      in the XZ plane, seen from above (+Y).
//   CreateCube(size)       seen from outside.
//   CreateSphere(r)        seen from outside.
//   CreateInsideOutSphere(r)  seen from inside, for sky pictures: the equirectangular UVs put
//     u = 0.5 + atan2(x, z) / 2pi and v = 0.5 + asin(y / r) / pi, so looking along +Z sees the
//     middle of the picture (u 0.5, v 0.5), +X (right) sees u 0.75, -X u 0.25, -Z the seam
//     (u 0 / 1), straight up v 1 (the picture's top row) and straight down v 0.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/Bounds.h"

namespace engine {

class Mesh {
 public:
  Mesh();
  // Copies the data under a new identity (backends see a different mesh).
  Mesh(const Mesh& other);
  Mesh& operator=(const Mesh&) = delete;

  std::string name;

  uint64_t id() const { return id_; }
  uint64_t version() const { return version_; }

  const std::vector<Vector3>& vertices() const { return vertices_; }
  void set_vertices(std::vector<Vector3> v);
  int vertexCount() const { return static_cast<int>(vertices_.size()); }
  // Per-vertex arrays: empty, or as long as vertices (else std::invalid_argument).
  const std::vector<Vector2>& uv() const { return uv_; }
  void set_uv(std::vector<Vector2> v);
  const std::vector<Vector3>& normals() const { return normals_; }
  void set_normals(std::vector<Vector3> v);
  const std::vector<Color>& colors() const { return colors_; }
  void set_colors(std::vector<Color> v);

  // All sub-meshes' triangles, concatenated; setting it leaves one sub-mesh.
  std::vector<int> triangles() const;
  void set_triangles(std::vector<int> t);
  int subMeshCount() const { return static_cast<int>(subMeshes_.size()); }
  void set_subMeshCount(int n);
  // Throws std::invalid_argument for a length that is not a multiple of 3 or an index outside
  // the vertices, std::out_of_range for a bad sub-mesh.
  void SetTriangles(std::vector<int> t, int subMesh);
  const std::vector<int>& GetTriangles(int subMesh) const;

  const Bounds& bounds() const { return bounds_; }
  void set_bounds(const Bounds& b) { bounds_ = b; }
  void RecalculateBounds();
  // Smooth normals: area-weighted face normals summed per vertex.
  void RecalculateNormals();
  void Clear();
  // Marks the data changed (for edits the setters cannot see).
  void MarkModified() { ++version_; }

  static std::shared_ptr<Mesh> CreateQuad(float width = 1.0f, float height = 1.0f);
  static std::shared_ptr<Mesh> CreatePlane(float width = 10.0f, float depth = 10.0f);
  static std::shared_ptr<Mesh> CreateCube(float size = 1.0f);
  static std::shared_ptr<Mesh> CreateSphere(float radius = 0.5f, int longitudeSegments = 48, int latitudeSegments = 24);
  static std::shared_ptr<Mesh> CreateInsideOutSphere(float radius = 50.0f, int longitudeSegments = 96,
                                                     int latitudeSegments = 48);

 private:
  uint64_t id_;
  uint64_t version_ = 1;
  std::vector<Vector3> vertices_;
  std::vector<Vector2> uv_;
  std::vector<Vector3> normals_;
  std::vector<Color> colors_;
  std::vector<std::vector<int>> subMeshes_;
  Bounds bounds_;
};

}  // namespace engine
