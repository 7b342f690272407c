#include "engine/render/DrawList.h"

#include <algorithm>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"

namespace engine {

CameraDrawList BuildDrawList(Scene& scene, const Camera& camera) {
  DrawContext ctx;
  ctx.camera = &camera;
  ctx.cameraPosition = camera.transform().position();
  ctx.cameraForward = camera.transform().forward();

  std::vector<DrawItem> items;
  uint64_t seq = 0;
  for (IDrawSource* source : scene.FindObjectsOfType<IDrawSource>()) {
    auto* c = dynamic_cast<Component*>(source);
    if (!c || !c->isActiveAndEnabled()) continue;
    int layer = c->sceneObject()->layer;
    if (layer < 0 || layer > 31 || !(camera.cullingMask & (1 << layer))) continue;
    size_t first = items.size();
    source->CollectDraws(ctx, items);
    // Drop incomplete items, fill in the rest.
    auto bad = [](const DrawItem& d) {
      return !d.mesh || !d.material || d.subMesh < 0 || d.subMesh >= d.mesh->subMeshCount();
    };
    items.erase(std::remove_if(items.begin() + static_cast<std::ptrdiff_t>(first), items.end(), bad), items.end());
    for (size_t i = first; i < items.size(); ++i) {
      DrawItem& d = items[i];
      d.source = c;
      d.renderQueue = d.material->renderQueue();
      if (d.worldBounds.extents == Vector3::zero() && d.worldBounds.center == Vector3::zero())
        d.worldBounds = Bounds::Transform(d.mesh->bounds(), d.localToWorld);
      d.distance = d.sortDistance ? *d.sortDistance : Vector3::Distance(ctx.cameraPosition, d.worldBounds.center);
      d.sequence = seq++;
    }
  }

  auto transparent = [](const DrawItem& d) { return d.renderQueue > RenderQueue::GeometryLast; };
  auto mid = std::stable_partition(items.begin(), items.end(), [&](const DrawItem& d) { return !transparent(d); });
  std::stable_sort(items.begin(), mid, [](const DrawItem& a, const DrawItem& b) {
    if (a.renderQueue != b.renderQueue) return a.renderQueue < b.renderQueue;
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.sequence < b.sequence;
  });
  std::stable_sort(mid, items.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder < b.sortingOrder;
    if (a.renderQueue != b.renderQueue) return a.renderQueue < b.renderQueue;
    if (a.distance != b.distance) return a.distance > b.distance;
    return a.sequence < b.sequence;
  });
  CameraDrawList list;
  list.opaqueCount = static_cast<size_t>(mid - items.begin());
  list.items = std::move(items);
  return list;
}

}  // namespace engine
