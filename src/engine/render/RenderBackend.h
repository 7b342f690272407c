#pragma once
// A renderer of the scene's cameras, attached to an engine as its end-of-frame render hook.
// Two implementations: null/NullRenderBackend (keeps the draw lists, no pixels) and
// gl/GlRenderer (OpenGL 3.3 core, into a surface of the platform layer: platform/SdlWindow).
#include <cstdint>
#include <filesystem>

namespace engine {

class Engine;
class Scene;

class RenderBackend {
 public:
  virtual ~RenderBackend();
  // Draws every enabled camera of the scene, in depth order.
  virtual void RenderFrame(Scene& scene) = 0;
  // Writes the last frame as a PNG; false when this backend has no pixels.
  virtual bool Screenshot(const std::filesystem::path& path) = 0;

  // RenderFrame runs at the end of every frame of engine until Detach (or destruction, while
  // that engine is still the current one).
  void Attach(Engine& engine);
  void Detach();

 protected:
  // Runs after RenderFrame in the render hook (the GL backend presents the frame here).
  virtual void AfterFrame() {}
  // The engine attached to (null when detached).
  Engine* engine() const { return engine_; }

 private:
  Engine* engine_ = nullptr;
  uint64_t hook_ = 0;
};

}  // namespace engine
