/*
 * Refreshes one stored draw list per camera of the given scene and counts the frames.
 */
#include "engine/render/null/NullRenderBackend.h"

#include <algorithm>

#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"

namespace engine {

void NullRenderBackend::RenderFrame(Scene& scene) {
  // Reuses the previous frame's storage.
  auto cams = Camera::allCameras();
  // cams is a copy, so dropping the cameras of other scenes leaves the camera registry alone.
  std::erase_if(cams, [&](Camera* c) { return &c->sceneObject()->scene() != &scene; });
  last_.resize(cams.size());
  for (size_t i = 0; i < cams.size(); ++i) {
    last_[i].camera = Handle<Camera>(cams[i]);
    BuildDrawList(scene, *cams[i], last_[i].drawList);
  }
  ++frames_;
}

}  // namespace engine
