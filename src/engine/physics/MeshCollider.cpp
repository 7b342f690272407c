/*
 * Tests rays, boxes and spheres against a mesh by moving the query into mesh space, where the
 * shared tree picks candidate triangles. Rays are solved there too, while overlap candidates are
 * transformed to world space for the exact test. Every query goes through Tree(), which replaces
 * the cached tree when the mesh or its version differs. Convex meshes get an extra containment
 * test for shapes that lie inside without touching a face.
 */
#include "engine/physics/MeshCollider.h"

#include <cmath>
#include <limits>

#include "engine/core/SceneObject.h"
#include "engine/physics/Shapes.h"
#include "engine/render/MeshFilter.h"

namespace engine {

// An explicitly set mesh wins over the MeshFilter's; the result is null when neither exists.
std::shared_ptr<Mesh> MeshCollider::sharedMesh() const {
  if (mesh_) return mesh_;
  auto* f = GetComponent<MeshFilter>();
  return f ? f->sharedMesh() : nullptr;
}

std::shared_ptr<const MeshBvh> MeshCollider::Tree() const {
  auto m = sharedMesh();
  if (!m) return nullptr;
  if (!tree_ || tree_->meshId() != m->id() || tree_->meshVersion() != m->version()) tree_ = MeshBvh::For(*m);
  return tree_;
}

Collider::ShapeKey MeshCollider::shapeKey() const {
  auto m = sharedMesh();
  // The pointer catches a swapped mesh and the version an edited one; either makes the broad phase
  // recompute the bounds.
  return {Vector3::zero(), Vector3::zero(), convex ? 1.0f : 0.0f, m.get(), m ? m->version() : 0};
}

Bounds MeshCollider::bounds() const {
  auto m = sharedMesh();
  // Without a mesh the collider shrinks to a point at its position, and the exact tests then
  // report nothing.
  if (!m) return Bounds(transform().position(), Vector3::zero());
  Bounds local;
  local.SetMinMax(m->bounds().min(), m->bounds().max());
  // The tree's extents, taken from the actual vertices, replace the mesh's own bounds.
  if (auto t = Tree()) local.SetMinMax(t->min(), t->max());
  return Bounds::Transform(local, transform().localToWorldMatrix());
}

// Inside means on or behind the plane of every triangle, which holds only for a closed convex
// shell wound with outward normals. A flat mesh is refused because a whole half-space would lie
// behind its coplanar faces. The cost grows with the triangle count, as the tree is not used.
bool MeshCollider::ContainsLocal(const MeshBvh& tree, const Vector3& p) const {
  if (tree.flat() || tree.triangleCount() == 0) return false;
  for (int i = 0; i < tree.triangleCount(); ++i) {
    Vector3 a, b, c;
    tree.Triangle(i, a, b, c);
    Vector3 n = Vector3::Cross(b - a, c - a);
    if (Vector3::Dot(n, p - a) > 0) return false;
  }
  return true;
}

bool MeshCollider::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const {
  auto tree = Tree();
  if (!tree) return false;
  const Matrix4x4& toWorld = transform().localToWorldMatrix();
  Matrix4x4 toLocal = toWorld.inverse();
  float det = toWorld.determinant();
  // The determinant scales with volume, so a uniform scale of 1e-7 gives 1e-21 and is treated as
  // collapsed too.
  if (std::fabs(det) < 1e-20f) return false;  // collapsed by a zero scale
  Vector3 o = toLocal.MultiplyPoint3x4(ray.origin);
  // The direction must not be normalized here. Under scale 2 a unit direction becomes 0.5 long, so
  // t = 3 covers 1.5 mesh units, which is 3 in the world.
  Vector3 d = toLocal.MultiplyVector(ray.direction);  // t stays in world units
  bool twoSided = convex && tree->flat();
  float best = maxDistance;
  int bestTri = -1;
  float bu = 0, bv = 0;
  // Every path returns best, which the tree uses as its new limit.
  tree->Raycast(o, d, maxDistance, [&](int i) {
    Vector3 a, b, c;
    tree->Triangle(i, a, b, c);
    float t, u, v;
    if (!shapes::RayTriangle(o, d, a, b, c, t, u, v) || t > best) return best;
    // Front faces face the ray. Tested in the mesh's own space, so a mirroring transform (which
    // flips the winding in the world) keeps the outside of the mesh its front.
    bool front = Vector3::Dot(Vector3::Cross(b - a, c - a), d) < 0;
    if (!front && !twoSided) return best;
    best = t;
    bestTri = i;
    bu = u;
    bv = v;
    return best;
  });
  if (bestTri < 0) return false;
  Vector3 a, b, c;
  tree->Triangle(bestTri, a, b, c);
  // Taking the normal from transformed corners stays right under non-uniform scale, where rotating
  // a mesh-space normal would not.
  Vector3 wa = toWorld.MultiplyPoint3x4(a), wb = toWorld.MultiplyPoint3x4(b), wc = toWorld.MultiplyPoint3x4(c);
  Vector3 n = Vector3::Cross(wb - wa, wc - wa).normalized();
  // Turns the normal against the ray, needed for mirrored transforms and for the back of a
  // two-sided plane.
  if (Vector3::Dot(n, ray.direction) > 0) n = -n;
  hit.distance = best;
  hit.point = ray.GetPoint(best);
  hit.normal = n;
  hit.triangleIndex = bestTri;
  // Weights of corners a, b and c, summing to 1: u = v = 0.25 gives (0.5, 0.25, 0.25). The same
  // weights blend the UVs.
  hit.barycentricCoordinate = Vector3(1 - bu - bv, bu, bv);
  auto mesh = sharedMesh();
  const auto& uv = mesh->uv();
  int ia = tree->Index(bestTri, 0), ib = tree->Index(bestTri, 1), ic = tree->Index(bestTri, 2);
  // When the UV list does not reach all three corners, textureCoord keeps its default.
  if (static_cast<int>(uv.size()) > std::max({ia, ib, ic}))
    hit.textureCoord = uv[ia] * (1 - bu - bv) + uv[ib] * bu + uv[ic] * bv;
  return true;
}

bool MeshCollider::Overlaps(const OrientedBox& box) const {
  auto tree = Tree();
  if (!tree) return false;
  const Matrix4x4& toWorld = transform().localToWorldMatrix();
  Matrix4x4 toLocal = toWorld.inverse();
  // The query box's bounds in mesh space pick the candidate triangles.
  Vector3 mn, mx;
  // The bits of k choose the signs: k = 5 is +x, -y, +z.
  for (int k = 0; k < 8; ++k) {
    Vector3 corner((k & 1) ? box.halfExtents.x : -box.halfExtents.x, (k & 2) ? box.halfExtents.y : -box.halfExtents.y,
                   (k & 4) ? box.halfExtents.z : -box.halfExtents.z);
    Vector3 p = toLocal.MultiplyPoint3x4(box.center + box.rotation * corner);
    mn = k == 0 ? p : Vector3::Min(mn, p);
    mx = k == 0 ? p : Vector3::Max(mx, p);
  }
  bool found = false;
  tree->Query(mn, mx, [&](int i) {
    // Query has no early exit, so this skips the remaining work after the first hit.
    if (found) return;
    Vector3 a, b, c;
    tree->Triangle(i, a, b, c);
    found = shapes::BoxTriangle(box, toWorld.MultiplyPoint3x4(a), toWorld.MultiplyPoint3x4(b),
                                toWorld.MultiplyPoint3x4(c));
  });
  if (found) return true;
  // With no triangle touching it, the box is wholly inside or wholly outside the shell, so testing
  // its center decides.
  return convex && ContainsLocal(*tree, toLocal.MultiplyPoint3x4(box.center));
}

bool MeshCollider::OverlapsSphere(const Vector3& centre, float r) const {
  auto tree = Tree();
  if (!tree) return false;
  const Matrix4x4& toWorld = transform().localToWorldMatrix();
  Matrix4x4 toLocal = toWorld.inverse();
  // Non-uniform scale turns the sphere into an ellipsoid in mesh space, so its box merely selects
  // candidates and the distance is measured in the world.
  Bounds q = Bounds::Transform(Bounds(centre, Vector3(2 * r, 2 * r, 2 * r)), toLocal);
  bool found = false;
  tree->Query(q.min(), q.max(), [&](int i) {
    if (found) return;
    Vector3 a, b, c;
    tree->Triangle(i, a, b, c);
    Vector3 p = shapes::ClosestPointOnTriangle(centre, toWorld.MultiplyPoint3x4(a), toWorld.MultiplyPoint3x4(b),
                                               toWorld.MultiplyPoint3x4(c));
    found = (p - centre).sqrMagnitude() <= r * r;
  });
  if (found) return true;
  return convex && ContainsLocal(*tree, toLocal.MultiplyPoint3x4(centre));
}

}  // namespace engine
