#pragma once
// An invisible GL window and renderer attached to the test's engine, for tests that look at pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Color.h"
#include "engine/render/Camera.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/platform/SdlWindow.h"
#include "support/TestEngine.h"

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

// A stepped engine drawing into an offscreen window, with a main camera when fieldOfView > 0.
// The renderer closes before the window, and both before the engine.
class GlTestEngine : public TestEngine {
 protected:
  GlTestEngine(int width, int height, float fieldOfView) : width_(width), height_(height), fieldOfView_(fieldOfView) {}
  void SetUp() override {
    TestEngine::SetUp();
    auto gl = OpenOffscreenGl(*engine, width_, height_);
    window = std::move(gl.window);
    renderer = std::move(gl.renderer);
    if (fieldOfView_ > 0) cam = CreateMainCamera(fieldOfView_);
  }
  void TearDown() override {
    cam = nullptr;
    renderer.reset();
    window.reset();
    TestEngine::TearDown();
  }
  std::unique_ptr<engine::SdlWindow> window;
  std::unique_ptr<engine::GlRenderer> renderer;
  engine::Camera* cam = nullptr;

 private:
  int width_, height_;
  float fieldOfView_;
};

// A pixel within `tolerance` of the expected colour on each of r, g and b.
inline ::testing::AssertionResult NearColour(engine::Color32 actual, engine::Color32 expected, int tolerance) {
  int d = std::max({std::abs(actual.r - expected.r), std::abs(actual.g - expected.g), std::abs(actual.b - expected.b)});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << actual << " expected " << expected;
}

}  // namespace testing_support
