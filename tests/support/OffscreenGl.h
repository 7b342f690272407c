#pragma once
// An invisible GL window and renderer attached to the test's engine, for tests that look at pixels.
#include <filesystem>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Color.h"
#include "engine/render/Camera.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/platform/SdlWindow.h"

namespace testing_support {

struct OffscreenGl {
  std::unique_ptr<engine::SdlWindow> window;
  std::unique_ptr<engine::GlRenderer> renderer;
};

// Renderer first, then window, when closing: the renderer draws into the window's context.
inline OffscreenGl OpenOffscreenGl(engine::Engine& eng, int width, int height) {
  engine::SdlWindowOptions o;
  o.width = width;
  o.height = height;
  o.visible = false;
  o.vsync = false;
  OffscreenGl gl;
  gl.window = std::make_unique<engine::SdlWindow>(o);
  gl.renderer = std::make_unique<engine::GlRenderer>(*gl.window);
  gl.renderer->Attach(eng);
  std::filesystem::create_directories(MORVEL_TEST_OUTPUT_DIR);
  return gl;
}

// The scene's main camera, clearing to black.
inline engine::Camera* CreateMainCamera(float fieldOfView) {
  auto* o = engine::SceneObject::Create("Main Camera");
  o->tag = "MainCamera";
  auto* cam = o->AddComponent<engine::Camera>();
  cam->fieldOfView = fieldOfView;
  cam->clearFlags = engine::CameraClearFlags::SolidColor;
  cam->backgroundColor = engine::Color::black();
  return cam;
}

}  // namespace testing_support
