/*
 * Works out what the enabled groups on an object and above it amount to, through one upward walk
 * that the static queries share. Each query passes a callback that folds one group into its answer
 * and returns false to end the walk early. Enabling or disabling a group makes every canvas read
 * its tree again; a new alpha marks nothing.
 */
#include "engine/ui/CanvasGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"

namespace engine {

namespace {
// Groups that exist: with none, every question about the groups above an object has its answer
// without a walk (selectables ask each frame).
int g_groups = 0;
}  // namespace

CanvasGroup::CanvasGroup() { ++g_groups; }
CanvasGroup::~CanvasGroup() { --g_groups; }

void CanvasGroup::OnEnable() { Canvas::MarkAllStructureDirty(); }
void CanvasGroup::OnDisable() { Canvas::MarkAllStructureDirty(); }

// NaN passes through std::clamp unchanged, because its comparisons are all false, so it is turned
// into 0 first.
void CanvasGroup::set_alpha(float a) { alpha_ = std::isnan(a) ? 0.0f : std::clamp(a, 0.0f, 1.0f); }

namespace {
template <typename F>
void ForEachGroup(const SceneObject* obj, F f) {
  if (g_groups == 0) return;
  for (const SceneObject* o = obj; o; o = o->parentObject()) {
    bool stop = false;
    for (const auto& c : o->components()) {
      const auto* g = dynamic_cast<const CanvasGroup*>(c.get());
      if (!g || !g->enabled()) continue;
      if (!f(*g)) return;
      // Takes effect only once all components of this object are seen, so a second group on the
      // same object still counts.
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
    // One refusal settles the answer: no group further up can turn it back to true.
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
