/*
 * Builds the sorted list of what one camera draws from a shared registry of drawing components.
 * The registry stays ordered by the number a source gets when it first registers, and that order
 * ends up breaking ties in the sorts. A build turns the camera into a frustum, walks a snapshot of
 * the registry, culls whole sources and then single items, and sorts the opaque and transparent
 * survivors by different rules.
 */
#include "engine/render/DrawList.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {
std::vector<DrawSources::Entry>& Registry() {
  static std::vector<DrawSources::Entry> r;
  return r;
}
uint64_t g_nextSequence = 1;
}  // namespace

void DrawSources::Add(Component& component, IDrawSource& source) {
  auto& r = Registry();
  for (auto& e : r)
    if (e.component == &component) return;
  // The number stays in the source after Remove, so a component that is disabled and enabled again
  // returns to its old place: with 1, 2 and 3 registered, removing 2 and adding it back puts it
  // between 1 and 3.
  if (!source.drawSequence_) source.drawSequence_ = g_nextSequence++;
  auto at = std::upper_bound(r.begin(), r.end(), source.drawSequence_,
                             [](uint64_t seq, const Entry& e) { return seq < e.source->drawSequence_; });
  r.insert(at, Entry{&component, &source});
}

void DrawSources::Remove(const Component& component) {
  std::erase_if(Registry(), [&](const Entry& e) { return e.component == &component; });
}

const std::vector<DrawSources::Entry>& DrawSources::All() { return Registry(); }

// A point is in view when its clip x, y and z lie between -w and w; -w <= x becomes (row 3 + row
// 0) applied to the point >= 0, and so on. The planes are not normalised, as Intersects needs only
// the sign.
Frustum Frustum::FromMatrix(const Matrix4x4& m) {
  Frustum f;
  f.infinite = false;
  Vector4 r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), r3 = m.GetRow(3);
  f.planes[0] = r3 + r0;
  f.planes[1] = r3 - r0;
  f.planes[2] = r3 + r1;
  f.planes[3] = r3 - r1;
  f.planes[4] = r3 + r2;
  f.planes[5] = r3 - r2;
  return f;
}

bool Frustum::Intersects(const Bounds& b) const {
  if (infinite) return true;
  const Vector3 c = b.center, e = b.extents;
  for (const Vector4& p : planes) {
    // The box corner furthest along the plane's normal.
    float d = p.x * c.x + p.y * c.y + p.z * c.z + p.w + std::fabs(p.x) * e.x + std::fabs(p.y) * e.y +
              std::fabs(p.z) * e.z;
    // With plane (1, 0, 0, -2), a box at the origin with extents 1 gives -2 + 1 = -1: even its
    // nearest corner is outside.
    if (d < 0) return false;
  }
  return true;
}

CameraDrawList BuildDrawList(Scene& scene, const Camera& camera) {
  CameraDrawList list;
  BuildDrawList(scene, camera, list);
  return list;
}

void BuildDrawList(Scene& scene, const Camera& camera, CameraDrawList& list) {
  DrawContext ctx;
  ctx.camera = &camera;
  ctx.cameraPosition = camera.transform().position();
  ctx.cameraForward = camera.transform().forward();
  ctx.frustum = Frustum::FromMatrix(camera.projectionMatrix() * camera.worldToCameraMatrix());

  std::vector<DrawItem>& items = list.items;
  items.clear();
  uint64_t seq = 0;
  // A source may enable or disable others while collecting: walk a copy.
  thread_local std::vector<DrawSources::Entry> sources;
  sources = DrawSources::All();
  for (const DrawSources::Entry& entry : sources) {
    Component* c = entry.component;
    if (&c->sceneObject()->scene() != &scene || !c->isActiveAndEnabled() || c->destroyRequested()) continue;
    int layer = c->sceneObject()->layer;
    // The range check comes first because the mask has 32 bits and a shift outside 0..31 is
    // undefined.
    if (layer < 0 || layer > 31 || !(camera.cullingMask & (1 << layer))) continue;
    if (auto b = entry.source->CullingBounds(); b && !ctx.frustum.Intersects(*b)) continue;
    size_t first = items.size();
    entry.source->CollectDraws(ctx, items);
    // Drop incomplete items and those out of view, fill in the rest.
    size_t keep = first;
    for (size_t i = first; i < items.size(); ++i) {
      DrawItem& d = items[i];
      if (!d.mesh || !d.material || d.subMesh < 0 || d.subMesh >= d.mesh->subMeshCount()) continue;
      // All-zero bounds count as "not filled in", so the mesh's own bounds are used, moved to
      // world space.
      if (d.worldBounds.extents == Vector3::zero() && d.worldBounds.center == Vector3::zero())
        d.worldBounds = Bounds::Transform(d.mesh->bounds(), d.localToWorld);
      if (!ctx.frustum.Intersects(d.worldBounds)) continue;
      d.source = c;
      d.renderQueue = d.material->renderQueue();
      d.distance = d.sortDistance ? *d.sortDistance : Vector3::Distance(ctx.cameraPosition, d.worldBounds.center);
      d.sequence = seq++;
      // Survivors slide down over dropped items, within this source's part of the list only. The
      // test avoids moving an item onto itself.
      if (keep != i) items[keep] = std::move(d);
      ++keep;
    }
    items.resize(keep);
  }

  auto transparent = [](const DrawItem& d) { return d.renderQueue > RenderQueue::GeometryLast; };
  auto mid = std::stable_partition(items.begin(), items.end(), [&](const DrawItem& d) { return !transparent(d); });
  // Texture ids are read once here so that the comparisons below need no texture look-up.
  for (auto it = items.begin(); it != mid; ++it) {
    const auto& t = it->material->mainTexture();
    it->textureId = t ? t->id() : 0;
  }
  std::sort(items.begin(), mid, [&](const DrawItem& a, const DrawItem& b) {
    if (a.renderQueue != b.renderQueue) return a.renderQueue < b.renderQueue;
    if (a.textureId != b.textureId) return a.textureId < b.textureId;
    if (a.material->id() != b.material->id()) return a.material->id() < b.material->id();
    if (a.distance != b.distance) return a.distance < b.distance;
    // The sequence is unique per item, so the unstable std::sort still gives one fixed order and
    // equal items don't swap between frames.
    return a.sequence < b.sequence;
  });
  std::sort(mid, items.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
    if (a.renderQueue != b.renderQueue) return a.renderQueue < b.renderQueue;
    // Farther goes first here: distance 10 is drawn before 4, so the nearer item blends over it.
    if (a.distance != b.distance) return a.distance > b.distance;
    return a.sequence < b.sequence;
  });
  list.opaqueCount = static_cast<size_t>(mid - items.begin());
}

}  // namespace engine
