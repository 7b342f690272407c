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
#include "engine/render/Screen.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/platform/SdlWindow.h"
#include "engine/ui/RectTransform.h"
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

// Adds an offscreen window and renderer to a fixture on a stepped engine (TestEngine or one built on
// it), with a main camera when fieldOfView > 0. With windowInput the window also feeds its events to
// the engine, and the screen size it set is put back after the fixture closes.
// The renderer closes before the window, and both before the engine.
template <class Base>
class OffscreenGlFixture : public Base {
 protected:
  OffscreenGlFixture(int width, int height, float fieldOfView = 0, bool windowInput = false)
      : width_(width), height_(height), fieldOfView_(fieldOfView), windowInput_(windowInput) {}
  void SetUp() override {
    Base::SetUp();
    auto gl = OpenOffscreenGl(*this->engine, width_, height_);
    window = std::move(gl.window);
    renderer = std::move(gl.renderer);
    if (windowInput_) window->Attach(*this->engine);
    if (fieldOfView_ > 0) cam = CreateMainCamera(fieldOfView_);
  }
  void TearDown() override {
    cam = nullptr;
    renderer.reset();
    window.reset();
    Base::TearDown();
    if (windowInput_) engine::Screen::Reset();
  }
  // The pixel under a world point, seen by the main camera.
  engine::Color32 PixelAtWorld(const engine::Vector3& p) {
    auto s = cam->WorldToScreenPoint(p);
    return renderer->ReadPixel(static_cast<int>(s.x), static_cast<int>(s.y));
  }
  // Share of the pixels inside the element's rectangle that are much lighter than a dark panel.
  float InkIn(engine::RectTransform& rt) {
    auto r = rt.rect();
    auto a = cam->WorldToScreenPoint(rt.transform().TransformPoint({r.x, r.y, 0}));
    auto b = cam->WorldToScreenPoint(rt.transform().TransformPoint({r.x + r.width, r.y + r.height, 0}));
    int x0 = static_cast<int>(std::min(a.x, b.x)) + 1, x1 = static_cast<int>(std::max(a.x, b.x)) - 1;
    int y0 = static_cast<int>(std::min(a.y, b.y)) + 1, y1 = static_cast<int>(std::max(a.y, b.y)) - 1;
    int ink = 0, all = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        ++all;
        auto c = renderer->ReadPixel(x, y);
        ink += (c.r + c.g + c.b) / 3 > 150;
      }
    return all ? static_cast<float>(ink) / static_cast<float>(all) : 0.0f;
  }
  std::unique_ptr<engine::SdlWindow> window;
  std::unique_ptr<engine::GlRenderer> renderer;
  engine::Camera* cam = nullptr;

 private:
  int width_, height_;
  float fieldOfView_;
  bool windowInput_;
};

// A stepped engine drawing into an offscreen window, with a main camera when fieldOfView > 0.
class GlTestEngine : public OffscreenGlFixture<TestEngine> {
 protected:
  GlTestEngine(int width, int height, float fieldOfView) : OffscreenGlFixture(width, height, fieldOfView) {}
};

// A pixel within `tolerance` of the expected colour on each of r, g and b.
inline ::testing::AssertionResult NearColour(engine::Color32 actual, engine::Color32 expected, int tolerance) {
  int d = std::max({std::abs(actual.r - expected.r), std::abs(actual.g - expected.g), std::abs(actual.b - expected.b)});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << actual << " expected " << expected;
}

}  // namespace testing_support
