#pragma once
// The headless renderer: builds each camera's draw list every frame and keeps the last ones, so
// tests can assert what would be drawn and in which order. No pixels.
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/DrawList.h"
#include "engine/render/RenderBackend.h"

namespace engine {

class NullRenderBackend : public RenderBackend {
 public:
  struct CameraFrame {
    Handle<Camera> camera;
    CameraDrawList drawList;
  };

  void RenderFrame(Scene& scene) override;
  bool Screenshot(const std::filesystem::path&) override { return false; }

  const std::vector<CameraFrame>& lastFrame() const { return last_; }
  uint64_t framesRendered() const { return frames_; }

 private:
  std::vector<CameraFrame> last_;
  uint64_t frames_ = 0;
};

}  // namespace engine
