/*
 * Tests world points against mask rectangles in each mask's local space, and marks all canvases'
 * structure dirty when a mask is enabled or disabled.
 */
#include "engine/ui/RectMask2D.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void RectMask2D::OnEnable() { Canvas::MarkAllStructureDirty(); }
void RectMask2D::OnDisable() { Canvas::MarkAllStructureDirty(); }

RectTransform* RectMask2D::rectTransform() const { return dynamic_cast<RectTransform*>(&transform()); }

bool RectMask2D::Contains(const Vector3& worldPoint) const {
  RectTransform* rt = rectTransform();
  // Without a RectTransform there is no rectangle to clip by, so the point passes.
  if (!rt) return true;
  Vector3 local = rt->InverseTransformPoint(worldPoint);
  Rect r = rt->rect();
  return local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax();
}

// A null obj has no masks and passes.
bool RectMask2D::PassesMasks(const SceneObject* obj, const Vector3& worldPoint) {
  for (const SceneObject* o = obj; o; o = o->parentObject())
    for (auto* m : o->GetComponents<RectMask2D>())
      if (m->isActiveAndEnabled() && !m->Contains(worldPoint)) return false;
  return true;
}

}  // namespace engine
