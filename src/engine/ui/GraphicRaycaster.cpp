/*
 * Finds what a pointer's ray hits, on a canvas or among colliders, and appends it to a list shared
 * by all casters. For a canvas it walks the entries of the drawing canvas, meets the ray with each
 * graphic's plane and filters by facing, distance, rectangle, groups and masks. The matrices
 * needed for this are cached in each entry and renewed when the world matrix differs.
 */
#include "engine/ui/GraphicRaycaster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"

namespace engine {

Canvas* GraphicRaycaster::canvas() const {
  Canvas* c = canvas_.get();
  // A canvas already marked for destruction is dropped from the cache too, so a replacement on the
  // same object is found.
  if (!c || c->destroyRequested()) {
    c = GetComponent<Canvas>();
    canvas_ = Handle<Canvas>(c);
  }
  return c;
}

Camera* GraphicRaycaster::eventCamera() const {
  Canvas* c = canvas();
  return c ? c->eventCamera() : Camera::main();
}

int GraphicRaycaster::sortOrderPriority() const {
  Canvas* c = canvas();
  // Canvases in other modes all return the same lowest value, so among them the comparer goes on
  // to the hits' sorting order, depth and distance.
  return c && c->renderMode == RenderMode::ScreenSpaceOverlay ? c->sortingOrder() : INT_MIN;
}

int GraphicRaycaster::renderOrderPriority() const { return INT_MIN; }

void GraphicRaycaster::Raycast(const PointerEventData& e, std::vector<RaycastResult>& results) {
  Canvas* c = canvas();
  if (!c || !c->isActiveAndEnabled()) return;
  c->EnsureUpdated();
  const Ray& ray = e.worldRay;
  float maxDistance = e.maxDistance;

  float blockDistance = std::numeric_limits<float>::infinity();
  if (blockingObjects == BlockingObjects::ThreeD || blockingObjects == BlockingObjects::All) {
    RaycastHit hit;
    // The nearest collider sets the limit; a graphic at exactly that distance is hidden too, as
    // the test below uses >=.
    if (Physics::Raycast(ray, hit, maxDistance, blockingMask)) blockDistance = hit.distance;
  }

  thread_local std::vector<RaycastResult> found;
  // The buffer keeps its capacity between calls on a thread, so it must be emptied each time.
  found.clear();
  // The drawing canvas keeps the list of graphics; those of nested canvases are theirs to cast.
  Canvas* drawing = c->drawingCanvas();
  drawing->ValidateStructureThisFrame();
  for (auto& each : drawing->entries_) {
    Canvas::Entry& entry = *each;
    Graphic* g = entry.graphic.get();
    if (!g || entry.owner != c) continue;
    if (!g->raycastTarget || !g->isActiveAndEnabled() || g->depth() < 0) continue;
    // The graphic's transform may have been replaced since the list was made.
    if (static_cast<Transform*>(entry.rect) != &g->transform()) entry.rect = g->rectTransform();
    RectTransform* rt = entry.rect;
    if (!rt) continue;
    // Pose values are made again only when the graphic's world matrix changed.
    const Matrix4x4& world = rt->localToWorldMatrix();
    if (!entry.rayValid || std::memcmp(&world, &entry.rayWorld, sizeof(Matrix4x4)) != 0) {
      entry.rayWorld = world;
      entry.rayInverse = rt->worldToLocalMatrix();
      entry.rayNormal = rt->forward();
      entry.rayOrigin = rt->position();
      entry.rayValid = true;
    }
    const Vector3& normal = entry.rayNormal;
    float facing = Vector3::Dot(ray.direction, normal);
    // A graphic faces the ray when its forward axis points the same way as the ray: both along +z
    // gives 1 and passes, opposite directions give -1 and are skipped.
    if (ignoreReversedGraphics && facing <= 0) continue;
    // Near zero the ray runs along the plane, and the division for t would blow up.
    if (std::abs(facing) < 1e-6f) continue;
    float t = Vector3::Dot(normal, entry.rayOrigin - ray.origin) / facing;
    if (t < 0 || t > maxDistance || t >= blockDistance) continue;
    Vector3 point = ray.GetPoint(t);
    Vector3 local = entry.rayInverse.MultiplyPoint3x4(point);
    Rect r = rt->rect();
    // Points exactly on an edge count as hits.
    if (local.x < r.xMin() || local.x > r.xMax() || local.y < r.yMin() || local.y > r.yMax()) continue;
    if (!g->IsRaycastLocationValid(Vector2(local.x, local.y))) continue;
    if (!CanvasGroup::AllowsRaycast(g->sceneObject())) continue;
    if (!RectMask2D::PassesMasks(g->sceneObject(), point)) continue;
    RaycastResult res;
    res.object = g->sceneObject();
    res.module = this;
    res.distance = t;
    res.depth = g->depth();
    res.sortingOrder = c->sortingOrder();
    res.worldPosition = point;
    // Negated so that, for a graphic facing the ray, the normal points back towards the ray's
    // origin.
    res.worldNormal = -normal;
    found.push_back(res);
  }
  // Topmost first.
  std::stable_sort(found.begin(), found.end(), [](const RaycastResult& a, const RaycastResult& b) { return a.depth > b.depth; });
  // Appended, not assigned, because the list already holds the hits of casters that ran earlier.
  results.insert(results.end(), found.begin(), found.end());
}

void PhysicsRaycaster::Raycast(const PointerEventData& e, std::vector<RaycastResult>& results) {
  auto hits = Physics::RaycastAll(e.worldRay, e.maxDistance, eventMask);
  // Zero or less keeps every hit, and a fraction is cut, so 2.5 keeps two. The limit takes the
  // first hits in the order the physics query returned them.
  size_t limit = maxRayIntersections > 0 ? static_cast<size_t>(maxRayIntersections) : hits.size();
  for (size_t i = 0; i < hits.size() && i < limit; ++i) {
    RaycastResult res;
    res.object = hits[i].sceneObject();
    res.module = this;
    res.distance = hits[i].distance;
    res.worldPosition = hits[i].point;
    res.worldNormal = hits[i].normal;
    results.push_back(res);
  }
}

}  // namespace engine
