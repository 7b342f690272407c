#include "engine/ui/CanvasGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

void CanvasGroup::OnEnable() { Canvas::MarkAllStructureDirty(); }
void CanvasGroup::OnDisable() { Canvas::MarkAllStructureDirty(); }

void CanvasGroup::set_alpha(float a) { alpha_ = std::isnan(a) ? 0.0f : std::clamp(a, 0.0f, 1.0f); }

namespace {
template <typename F>
void ForEachGroup(const SceneObject* obj, F f) {
  for (const SceneObject* o = obj; o; o = o->parentObject()) {
    bool stop = false;
    for (auto* g : o->GetComponents<CanvasGroup>()) {
      if (!g->enabled()) continue;
      if (!f(*g)) return;
      stop = stop || g->ignoreParentGroups;
    }
    if (stop) return;
  }
}
}  // namespace

float CanvasGroup::EffectiveAlpha(const SceneObject* obj) {
  float a = 1;
  ForEachGroup(obj, [&](const CanvasGroup& g) {
    a *= g.alpha();
    return true;
  });
  return a;
}

bool CanvasGroup::AllowsInteraction(const SceneObject* obj) {
  bool ok = true;
  ForEachGroup(obj, [&](const CanvasGroup& g) {
    ok = g.interactable;
    return ok;
  });
  return ok;
}

bool CanvasGroup::AllowsRaycast(const SceneObject* obj) {
  bool ok = true;
  ForEachGroup(obj, [&](const CanvasGroup& g) {
    ok = g.blocksRaycasts;
    return ok;
  });
  return ok;
}

}  // namespace engine
