#include "engine/render/null/NullRenderBackend.h"

#include <algorithm>

#include "engine/core/Scene.h"

namespace engine {

void NullRenderBackend::RenderFrame(Scene& scene) {
  last_.clear();
  auto cams = scene.FindObjectsOfType<Camera>();
  std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  for (Camera* c : cams)
    if (c->enabled()) last_.push_back({Handle<Camera>(c), BuildDrawList(scene, *c)});
  ++frames_;
}

}  // namespace engine
