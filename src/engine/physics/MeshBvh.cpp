/*
 * Builds a median-split tree over a mesh's triangles and walks it with an explicit stack for rays
 * and boxes. The tree copies the vertices and indices, so it stays usable after the mesh changes.
 * Building permutes order_ alone; callbacks therefore receive the mesh's original triangle
 * numbers. The walks test boxes, and the exact triangle test is left to the visitor.
 */
#include "engine/physics/MeshBvh.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace engine {

namespace {
constexpr int kLeafSize = 4;

// Slab test: intersects the ray's t interval [0, maxT] with its interval on each axis and fails
// once that is empty. With o = 0, direction 2 (invD 0.5) and a slab from 4 to 6, the axis allows t
// from 2 to 3.
bool RayBox(const Vector3& o, const Vector3& invD, const Vector3& mn, const Vector3& mx, float maxT) {
  float t0 = 0, t1 = maxT;
  for (int i = 0; i < 3; ++i) {
    float a = (mn[i] - o[i]) * invD[i], b = (mx[i] - o[i]) * invD[i];
    if (std::isnan(a) || std::isnan(b)) {  // parallel and on the slab's edge
      if (o[i] < mn[i] || o[i] > mx[i]) return false;
      continue;
    }
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  return true;
}
}  // namespace

// The cache holds weak pointers, so a tree lives as long as some user keeps it. A changed mesh
// version gets a new tree in the same slot, while holders of the old one keep it unchanged.
std::shared_ptr<const MeshBvh> MeshBvh::For(const Mesh& mesh) {
  static std::mutex m;
  static std::map<uint64_t, std::weak_ptr<const MeshBvh>> cache;
  std::lock_guard lock(m);
  auto& slot = cache[mesh.id()];
  if (auto t = slot.lock())
    if (t->meshVersion() == mesh.version()) return t;
  auto t = std::make_shared<const MeshBvh>(mesh);
  slot = t;
  // Sweeps entries whose trees have died, so the map does not grow with every mesh ever used. This
  // slot survives because t still owns its tree.
  for (auto it = cache.begin(); it != cache.end();) it = it->second.expired() ? cache.erase(it) : std::next(it);
  return t;
}

MeshBvh::MeshBvh(const Mesh& mesh) : meshId_(mesh.id()), version_(mesh.version()), vertices_(mesh.vertices()) {
  tris_ = mesh.triangles();
  int n = triangleCount();
  order_.resize(static_cast<size_t>(n));
  std::vector<Vector3> centroids(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    order_[i] = i;
    Vector3 a, b, c;
    Triangle(i, a, b, c);
    centroids[i] = (a + b + c) / 3.0f;
  }
  // The extents cover every vertex, including those no triangle uses.
  if (!vertices_.empty()) {
    min_ = max_ = vertices_[0];
    for (auto& v : vertices_) {
      min_ = Vector3::Min(min_, v);
      max_ = Vector3::Max(max_, v);
    }
  }
  Vector3 ext = max_ - min_;
  float largest = std::max({ext.x, ext.y, ext.z});
  // The tolerance is relative to size: a mesh 10 units wide counts as flat up to a thickness of
  // 0.0001.
  flat_ = std::min({ext.x, ext.y, ext.z}) <= largest * 1e-5f;
  if (n > 0) {
    nodes_.reserve(static_cast<size_t>(2 * n / kLeafSize + 1));
    Build(0, n, centroids);
  }
}

void MeshBvh::Triangle(int i, Vector3& a, Vector3& b, Vector3& c) const {
  a = vertices_[tris_[i * 3]];
  b = vertices_[tris_[i * 3 + 1]];
  c = vertices_[tris_[i * 3 + 2]];
}

// Takes the range [first, first + count) of order_ and reorders it in place, so each subtree owns
// a contiguous run. Nodes are addressed by index because recursion can reallocate nodes_.
int MeshBvh::Build(int first, int count, std::vector<Vector3>& centroids) {
  int index = static_cast<int>(nodes_.size());
  nodes_.push_back({});
  Vector3 mn, mx, cmn, cmx;
  for (int k = 0; k < count; ++k) {
    Vector3 a, b, c;
    Triangle(order_[first + k], a, b, c);
    Vector3 tmn = Vector3::Min(a, Vector3::Min(b, c)), tmx = Vector3::Max(a, Vector3::Max(b, c));
    const Vector3& ce = centroids[order_[first + k]];
    if (k == 0) {
      mn = tmn;
      mx = tmx;
      cmn = cmx = ce;
    } else {
      mn = Vector3::Min(mn, tmn);
      mx = Vector3::Max(mx, tmx);
      cmn = Vector3::Min(cmn, ce);
      cmx = Vector3::Max(cmx, ce);
    }
  }
  nodes_[index].mn = mn;
  nodes_[index].mx = mx;
  Vector3 span = cmx - cmn;
  // Triangles with coinciding centroids cannot be separated by position, so they share a leaf even
  // when there are more than four.
  if (count <= kLeafSize || std::max({span.x, span.y, span.z}) <= 0) {
    nodes_[index].first = first;
    nodes_[index].count = count;
    return index;
  }
  int axis = span.x >= span.y && span.x >= span.z ? 0 : (span.y >= span.z ? 1 : 2);
  int half = count / 2;
  std::nth_element(order_.begin() + first, order_.begin() + first + half, order_.begin() + first + count,
                   [&](int x, int y) { return centroids[x][axis] < centroids[y][axis]; });
  int left = Build(first, half, centroids);
  int right = Build(first + half, count - half, centroids);
  nodes_[index].left = left;
  nodes_[index].right = right;
  return index;
}

void MeshBvh::Raycast(const Vector3& o, const Vector3& d, float maxT, const std::function<float(int)>& visit) const {
  if (nodes_.empty()) return;
  // A zero component gives an infinity, which RayBox handles, including the NaN from zero times
  // infinity.
  Vector3 inv(1.0f / d.x, 1.0f / d.y, 1.0f / d.z);
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const Node& n = nodes_[static_cast<size_t>(stack.back())];
    stack.pop_back();
    if (!RayBox(o, inv, n.mn, n.mx, maxT)) continue;
    if (n.left < 0) {
      // The visitor's returned maxT applies to nodes popped later, so an early hit prunes boxes
      // that begin beyond it.
      for (int k = 0; k < n.count; ++k) maxT = visit(order_[static_cast<size_t>(n.first + k)]);
    } else {
      stack.push_back(n.right);
      stack.push_back(n.left);
    }
  }
}

void MeshBvh::Query(const Vector3& mn, const Vector3& mx, const std::function<void(int)>& visit) const {
  if (nodes_.empty()) return;
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const Node& n = nodes_[static_cast<size_t>(stack.back())];
    stack.pop_back();
    // Strict comparisons let boxes that merely touch through.
    if (n.mn.x > mx.x || n.mx.x < mn.x || n.mn.y > mx.y || n.mx.y < mn.y || n.mn.z > mx.z || n.mx.z < mn.z) continue;
    if (n.left < 0) {
      for (int k = 0; k < n.count; ++k) visit(order_[static_cast<size_t>(n.first + k)]);
    } else {
      stack.push_back(n.right);
      stack.push_back(n.left);
    }
  }
}

}  // namespace engine
