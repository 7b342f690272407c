// Stereo frames through the OpenXR backend and the fake runtime: each eye's swapchain image shows
// its half of a top-bottom stereo sky, and the window mirrors the left eye.
// Built only with the OpenXR backend (the loader found at configure time).
#ifdef MORVEL_HAVE_OPENXR
#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <openxr/openxr.h>

#include <filesystem>
#include <memory>

#include "engine/core/SceneObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/gl/GlStereoRenderer.h"
#include "engine/xr/XR.h"
#include "engine/xr/openxr/OpenXrBackend.h"
#include "support/FakeOpenXr.h"
#include "support/OffscreenGl.h"
#include "support/TestEngine.h"

namespace {

using namespace engine;

constexpr int kW = 160, kH = 90;

class StereoGl : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    gl = testing_support::OpenOffscreenGl(*engine, kW, kH);
    XR::Reset();
  }
  void TearDown() override {
    XR::Reset();
    gl.renderer.reset();
    gl.window.reset();
    TestEngine::TearDown();
  }

  // A top-bottom stereo sky: the top half (left eye) red, the bottom half (right eye) blue.
  void StereoSky() {
    ImageData img(64, 64);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) img.Set(x, y, y < 32 ? Color32(255, 0, 0, 255) : Color32(0, 0, 255, 255));
    auto tex = std::make_shared<Texture2D>(1, 1);
    tex->LoadImage(ImageCodec::EncodePng(img), "stereo.png");
    auto* o = SceneObject::Create("Sky");
    o->AddComponent<MeshFilter>()->set_sharedMesh(Mesh::CreateInsideOutSphere(50));
    auto m = std::make_shared<Material>("Morvel/Sky");
    m->set_mainTexture(tex);
    m->DisableKeyword("MONOSCOPIC");
    m->EnableKeyword("STEREO_TOP_BOTTOM");
    o->AddComponent<MeshRenderer>()->set_sharedMaterial(m);
  }

  void StartSession() {
    XR::LoadDeviceByName("OpenXR");
    XR::Poll();
    auto* b = XR::loaded<OpenXrBackend>();
    ASSERT_NE(b, nullptr);
    XR::set_enabled(true);
    for (int i = 0; i < 10 && !b->sessionRunning(); ++i) XR::Poll();
    for (int i = 0; i < 5; ++i) XR::Poll();
    ASSERT_EQ(b->sessionStates().back(), XR_SESSION_STATE_FOCUSED);
  }

  // The fake runtime's copy of an eye image, top row first.
  ImageData EyeImage(int eye) {
    int w = 0, h = 0;
    const uint8_t* px = nullptr;
    if (!fake.image(eye, &w, &h, &px)) return ImageData(0, 0);
    ImageData img(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = px + (static_cast<size_t>(h - 1 - y) * w + x) * 4;
        img.Set(x, y, Color32(p[0], p[1], p[2], 255));
      }
    return img;
  }

  testing_support::FakeOpenXr fake;
  testing_support::OffscreenGl gl;
};

TEST_F(StereoGl, EachEyeShowsItsHalfOfATopBottomSkyAndTheWindowMirrorsTheLeft) {
  auto* rig = SceneObject::Create("Rig");
  Camera* cam = testing_support::CreateMainCamera(60);
  cam->transform().set_parent(&rig->transform());
  StereoSky();
  StartSession();
  Step();  // the desktop frame (mono) and the engine's first frame
  GlStereoRenderer stereo(*gl.renderer);
  ASSERT_TRUE(stereo.RenderXRFrame(engine->scene(), *cam));
  EXPECT_EQ(fake.lastLayerViews(), 2);
  // The camera is back where it was.
  EXPECT_EQ(cam->stereoEye, StereoEye::Left);
  EXPECT_FLOAT_EQ(cam->fieldOfView, 60.0f);

  const Color32 expected[2] = {Color32(255, 0, 0, 255), Color32(0, 0, 255, 255)};
  const char* names[2] = {"xr_eye_left.png", "xr_eye_right.png"};
  for (int eye = 0; eye < 2; ++eye) {
    ImageData img = EyeImage(eye);
    ASSERT_EQ(img.width, 64) << eye;
    ImageCodec::WritePng(std::filesystem::path(MORVEL_TEST_OUTPUT_DIR) / names[eye], img);
    for (auto [x, y] : {std::pair{32, 32}, std::pair{5, 5}, std::pair{58, 60}}) {
      Color32 c = img.At(x, y);
      EXPECT_EQ(c.r, expected[eye].r) << "eye " << eye << " at " << x << "," << y;
      EXPECT_EQ(c.b, expected[eye].b) << "eye " << eye << " at " << x << "," << y;
    }
  }

  // The mirror: the left eye, letterboxed (square eye in a wide window) over a green window.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, kW, kH);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(stereo.MirrorLeftEye(0, kW, kH));
  ImageData window(kW, kH);
  std::vector<uint8_t> raw(static_cast<size_t>(kW) * kH * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = raw.data() + (static_cast<size_t>(kH - 1 - y) * kW + x) * 4;
      window.Set(x, y, Color32(p[0], p[1], p[2], 255));
    }
  ImageCodec::WritePng(std::filesystem::path(MORVEL_TEST_OUTPUT_DIR) / "xr_desktop_mirror.png", window);
  EXPECT_EQ(window.At(kW / 2, kH / 2).r, 255);
  EXPECT_EQ(window.At(kW / 2, kH / 2).g, 0);
  EXPECT_EQ(window.At(5, kH / 2).g, 255);       // left bar
  EXPECT_EQ(window.At(kW - 5, kH / 2).g, 255);  // right bar
}

TEST_F(StereoGl, WithoutAHeadsetSessionNoStereoFrameIsDrawn) {
  Camera* cam = testing_support::CreateMainCamera(60);
  GlStereoRenderer stereo(*gl.renderer);
  EXPECT_FALSE(stereo.RenderXRFrame(engine->scene(), *cam));
  EXPECT_FALSE(stereo.MirrorLeftEye(0, kW, kH));
}

}  // namespace

#endif  // MORVEL_HAVE_OPENXR
