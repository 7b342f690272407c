/*
 * Keeps vertex attributes and per-sub-mesh triangle lists consistent with each other, and builds
 * the basic shapes. Vertices must be set before anything else, since the other setters check
 * lengths and indices against them. Setters raise the version so that a holder of the mesh can
 * notice a change, and bounds are recomputed whenever vertices are set. The shape builders go
 * through these same setters, so their data passes the same checks.
 */
#include "engine/render/Mesh.h"

#include <atomic>
#include <cmath>
#include <stdexcept>

#include "engine/math/Mathf.h"

namespace engine {

namespace {
std::atomic<uint64_t> g_nextMeshId{1};

template <typename T>
void CheckLength(const std::vector<T>& v, size_t n, const char* what) {
  // An empty array means the mesh lacks that attribute, which is allowed at any vertex count.
  if (!v.empty() && v.size() != n)
    throw std::invalid_argument(std::string("Mesh: ") + what + " must be empty or match the vertex count");
}
}  // namespace

Mesh::Mesh() : id_(g_nextMeshId++), subMeshes_(1) {}

// The copy gets its own id, so anything keyed by id treats it as a separate mesh.
Mesh::Mesh(const Mesh& o)
    : name(o.name),
      id_(g_nextMeshId++),
      vertices_(o.vertices_),
      uv_(o.uv_),
      normals_(o.normals_),
      colors_(o.colors_),
      subMeshes_(o.subMeshes_),
      bounds_(o.bounds_) {}

void Mesh::set_vertices(std::vector<Vector3> v) {
  // Shrinking drops attributes and triangles that no longer fit, as the arrays must agree.
  if (v.size() != vertices_.size()) {
    // Present attributes are resized to the new count, and colours are padded with white. Absent
    // ones stay absent.
    if (!uv_.empty()) uv_.resize(v.size());
    if (!normals_.empty()) normals_.resize(v.size());
    if (!colors_.empty()) colors_.resize(v.size(), Color::white());
    if (v.size() < vertices_.size())
      for (auto& s : subMeshes_)
        for (int i : s)
          if (i >= static_cast<int>(v.size())) {
            // One bad index empties the whole sub-mesh. Going from 4 to 3 vertices clears a list
            // that uses index 3 but keeps 0, 1, 2. The loop must stop here, as clear() invalidates
            // its iterators.
            s.clear();
            break;
          }
  }
  vertices_ = std::move(v);
  RecalculateBounds();
  ++version_;
}

void Mesh::set_uv(std::vector<Vector2> v) {
  CheckLength(v, vertices_.size(), "uv");
  uv_ = std::move(v);
  ++version_;
}

void Mesh::set_normals(std::vector<Vector3> v) {
  CheckLength(v, vertices_.size(), "normals");
  normals_ = std::move(v);
  ++version_;
}

void Mesh::set_colors(std::vector<Color> v) {
  CheckLength(v, vertices_.size(), "colors");
  colors_ = std::move(v);
  ++version_;
}

std::vector<int> Mesh::triangles() const {
  std::vector<int> all;
  for (auto& s : subMeshes_) all.insert(all.end(), s.begin(), s.end());
  return all;
}

void Mesh::set_triangles(std::vector<int> t) {
  // Earlier sub-meshes are all discarded, leaving the new list as the only one.
  subMeshes_.assign(1, {});
  SetTriangles(std::move(t), 0);
}

void Mesh::set_subMeshCount(int n) {
  // At least one sub-mesh is kept. Raising the count adds empty lists, lowering it drops the last
  // ones.
  if (n < 1) n = 1;
  subMeshes_.resize(static_cast<size_t>(n));
  ++version_;
}

void Mesh::SetTriangles(std::vector<int> t, int subMesh) {
  // All checks run before the list is stored, so a rejected call leaves the sub-mesh and the
  // version as they were.
  if (subMesh < 0 || subMesh >= subMeshCount()) throw std::out_of_range("Mesh: bad sub-mesh index");
  if (t.size() % 3 != 0) throw std::invalid_argument("Mesh: triangle list length must be a multiple of 3");
  for (int i : t)
    if (i < 0 || i >= vertexCount()) throw std::invalid_argument("Mesh: triangle index outside the vertices");
  subMeshes_[subMesh] = std::move(t);
  ++version_;
}

const std::vector<int>& Mesh::GetTriangles(int subMesh) const {
  if (subMesh < 0 || subMesh >= subMeshCount()) throw std::out_of_range("Mesh: bad sub-mesh index");
  return subMeshes_[subMesh];
}

void Mesh::RecalculateBounds() {
  if (vertices_.empty()) {
    bounds_ = Bounds();
    return;
  }
  // Starting from a real vertex rather than zero keeps the origin out of the box when the mesh
  // lies away from it.
  Vector3 mn = vertices_[0], mx = vertices_[0];
  for (auto& v : vertices_) {
    mn = Vector3::Min(mn, v);
    mx = Vector3::Max(mx, v);
  }
  bounds_.SetMinMax(mn, mx);
}

void Mesh::RecalculateNormals() {
  std::vector<Vector3> n(vertices_.size(), Vector3::zero());
  for (auto& s : subMeshes_)
    for (size_t i = 0; i + 2 < s.size(); i += 3) {
      const Vector3 &a = vertices_[s[i]], &b = vertices_[s[i + 1]], &c = vertices_[s[i + 2]];
      // The cross product is left at full length, twice the triangle's area, so larger triangles
      // weigh more in the sum at shared vertices. For (0,0,0), (0,1,0), (1,0,0) it is (0, 0, -1):
      // clockwise triangles face the viewer.
      Vector3 f = Vector3::Cross(b - a, c - a);
      n[s[i]] += f;
      n[s[i + 1]] += f;
      n[s[i + 2]] += f;
    }
  for (auto& v : n) v = v.normalized();
  normals_ = std::move(n);
  ++version_;
}

// The id survives, so a mesh can be emptied and refilled in place; only the version tells that its
// content changed.
void Mesh::Clear() {
  vertices_.clear();
  uv_.clear();
  normals_.clear();
  colors_.clear();
  subMeshes_.assign(1, {});
  bounds_ = Bounds();
  ++version_;
}

std::shared_ptr<Mesh> Mesh::CreateQuad(float w, float h) {
  auto m = std::make_shared<Mesh>();
  m->name = "Quad";
  float a = w / 2, b = h / 2;
  m->set_vertices({{-a, -b, 0}, {a, -b, 0}, {-a, b, 0}, {a, b, 0}});
  m->set_uv({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  // Corners are numbered bottom left, bottom right, top left, top right. 0, 2, 1 runs clockwise
  // seen from -Z, which agrees with the normals below.
  m->set_triangles({0, 2, 1, 2, 3, 1});
  m->set_normals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
  return m;
}

std::shared_ptr<Mesh> Mesh::CreatePlane(float w, float d) {
  auto m = std::make_shared<Mesh>();
  m->name = "Plane";
  float a = w / 2, b = d / 2;
  m->set_vertices({{-a, 0, -b}, {a, 0, -b}, {-a, 0, b}, {a, 0, b}});
  m->set_uv({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  // Same corner numbering as the quad, laid out in x and z, so the same index order faces +Y.
  m->set_triangles({0, 2, 1, 2, 3, 1});
  m->set_normals({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}});
  return m;
}

std::shared_ptr<Mesh> Mesh::CreateCube(float size) {
  auto m = std::make_shared<Mesh>();
  m->name = "Cube";
  float s = size / 2;
  std::vector<Vector3> v;
  std::vector<Vector2> uv;
  std::vector<Vector3> n;
  std::vector<int> t;
  // Each face: normal, and the face's right and up directions as seen from outside.
  const Vector3 faces[6][3] = {{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
                               {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
                               {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}}};
  for (auto& f : faces) {
    // Faces don't share corners, because each needs its own flat normal and full texture square: 6
    // x 4 = 24 vertices. The second face starts at base 4 and adds 4, 6, 5 and 6, 7, 5.
    int base = static_cast<int>(v.size());
    Vector3 c = f[0] * s, r = f[1] * s, u = f[2] * s;
    // For size 1 the first face's first corner is (-0.5, -0.5, -0.5), the bottom left as seen from
    // outside.
    v.push_back(c - r - u);
    v.push_back(c + r - u);
    v.push_back(c - r + u);
    v.push_back(c + r + u);
    uv.insert(uv.end(), {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    for (int i = 0; i < 4; ++i) n.push_back(f[0]);
    t.insert(t.end(), {base, base + 2, base + 1, base + 2, base + 3, base + 1});
  }
  m->set_vertices(std::move(v));
  m->set_uv(std::move(uv));
  m->set_normals(std::move(n));
  m->set_triangles(std::move(t));
  return m;
}

namespace {
// Longitude j runs from -pi (the -Z seam) to +pi; latitude i from the south pole to the north.
std::shared_ptr<Mesh> Sphere(float radius, int lon, int lat, bool inside) {
  // Fewer than 3 columns or 2 bands would enclose no volume, so smaller requests are raised.
  lon = std::max(lon, 3);
  lat = std::max(lat, 2);
  auto m = std::make_shared<Mesh>();
  m->name = inside ? "InsideOutSphere" : "Sphere";
  std::vector<Vector3> v;
  std::vector<Vector2> uv;
  std::vector<Vector3> n;
  for (int i = 0; i <= lat; ++i) {
    float theta = -Mathf::PI / 2 + Mathf::PI * i / lat;
    // The loop includes j == lon: the seam column exists twice, once with u = 0 and once with u =
    // 1. Sharing it would squeeze the whole texture backwards into the last column.
    for (int j = 0; j <= lon; ++j) {
      float phi = -Mathf::PI + 2 * Mathf::PI * j / lon;
      // At the equator phi = 0 gives +Z, so the texture's centre (u = 0.5) lies straight ahead
      // along +Z.
      Vector3 d(std::sin(phi) * std::cos(theta), std::sin(theta), std::cos(phi) * std::cos(theta));
      v.push_back(d * radius);
      uv.push_back({static_cast<float>(j) / lon, static_cast<float>(i) / lat});
      n.push_back(inside ? -d : d);
    }
  }
  std::vector<int> t;
  // With lon 4 and lat 2 a row has 5 vertices and the mesh 15. For i = 1, j = 2 the cell's corners
  // are a = 7, b = 8, c = 12 and d = 13.
  int row = lon + 1;
  for (int i = 0; i < lat; ++i)
    for (int j = 0; j < lon; ++j) {
      int a = i * row + j, b = a + 1, c = a + row, d = c + 1;
      // b is east of a, c north of a. From inside, east is on the viewer's right and (a, c, b)
      // runs clockwise; from outside east is on the left, so the order flips.
      if (inside)
        t.insert(t.end(), {a, c, b, b, c, d});
      else
        t.insert(t.end(), {a, b, c, b, d, c});
    }
  m->set_vertices(std::move(v));
  m->set_uv(std::move(uv));
  m->set_normals(std::move(n));
  m->set_triangles(std::move(t));
  return m;
}
}  // namespace

std::shared_ptr<Mesh> Mesh::CreateSphere(float r, int lon, int lat) { return Sphere(r, lon, lat, false); }
// Positions and texture coordinates match CreateSphere; the normals point to the centre and the
// winding is reversed, so the surface is seen from within.
std::shared_ptr<Mesh> Mesh::CreateInsideOutSphere(float r, int lon, int lat) { return Sphere(r, lon, lat, true); }

}  // namespace engine
