#include "engine/render/RenderBackend.h"

#include "engine/core/Engine.h"

namespace engine {

RenderBackend::~RenderBackend() { Detach(); }

void RenderBackend::Attach(Engine& engine) {
  Detach();
  engine_ = &engine;
  hook_ = engine.AddRenderHook([this, &engine] {
    RenderFrame(engine.scene());
    AfterFrame();
  });
}

void RenderBackend::Detach() {
  // An engine that is gone took its hooks with it.
  if (engine_ && Engine::Current() == engine_) engine_->RemoveHook(hook_);
  engine_ = nullptr;
  hook_ = 0;
}

}  // namespace engine
