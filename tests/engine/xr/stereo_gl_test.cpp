// Stereo frames through the OpenXR backend and the fake runtime: each eye's swapchain image shows
// its half of a top-bottom stereo sky, and the window mirrors the left eye.
// Built only with the OpenXR backend (the loader found at configure time).
#ifdef MORVEL_HAVE_OPENXR
#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <openxr/openxr.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "engine/core/SceneObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/math/Mathf.h"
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
  EXPECT_FALSE(cam->hasOffAxisFrustum());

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

// A flat coloured square far straight ahead (double-sided).
SceneObject* Square(const Vector3& at, float size, const Color& color) {
  auto* o = SceneObject::Create("Square");
  o->transform().set_position(at);
  o->AddComponent<MeshFilter>()->set_sharedMesh(Mesh::CreateQuad(size, size));
  auto m = std::make_shared<Material>("Unlit/Color");
  m->set_color(color);
  m->SetFloat("_Cull", 0);
  o->AddComponent<MeshRenderer>()->set_sharedMaterial(m);
  return o;
}

// Centre of the pixels matching pred (x, y: top row first); false when none.
template <typename Pred>
bool Centroid(const ImageData& img, Pred pred, float& cx, float& cy) {
  double sx = 0, sy = 0;
  int n = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      if (pred(img.At(x, y))) sx += x + 0.5, sy += y + 0.5, ++n;
  if (n == 0) return false;
  cx = static_cast<float>(sx / n), cy = static_cast<float>(sy / n);
  return true;
}

// Real headsets report each eye's field of view asymmetric (wider outward): content straight ahead
// must land where that frustum puts it in both eyes (no double vision), and the frame must carry
// the very field of view it was drawn with. Its colours are those of the flat view: the sRGB
// swapchain shows the display values the shaders write.
TEST_F(StereoGl, StraightAheadLandsWhereEachEyesAsymmetricFrustumPutsItInTheFlatViewsColours) {
  auto* rig = SceneObject::Create("Rig");
  Camera* cam = testing_support::CreateMainCamera(60);
  cam->transform().set_parent(&rig->transform());
  cam->transform().set_localPosition(Vector3(0, 1.6f, 0));
  const Color grey(0.5f, 0.35f, 0.2f, 1);
  Square(Vector3(0, 1.6f, 40), 2.0f, grey);
  const float head[3] = {0, 1.6f, 0}, identity[4] = {0, 0, 0, 1};
  fake.setPose("/user/head", head, identity);

  // The flat view's colour of the square, at the window's centre.
  Step();
  const Color32 flat = gl.renderer->ReadPixel(kW / 2, kH / 2);
  ASSERT_GT(flat.r, 100);

  StartSession();
  GlStereoRenderer stereo(*gl.renderer);
  ASSERT_TRUE(stereo.RenderXRFrame(engine->scene(), *cam));
  const XREyeView drawn[2] = {stereo.lastView(0), stereo.lastView(1)};
  EXPECT_FALSE(cam->hasOffAxisFrustum()) << "the camera is left as it was";
  EXPECT_EQ(fake.swapchainFormat(0), GL_SRGB8_ALPHA8);

  float ax[2], ay[2];
  const char* names[2] = {"xr_fov_left.png", "xr_fov_right.png"};
  for (int eye = 0; eye < 2; ++eye) {
    SCOPED_TRACE(eye);
    float fov[4], position[3], orientation[4];
    ASSERT_TRUE(fake.submittedView(eye, fov, position, orientation));
    // Submitted as drawn.
    EXPECT_FLOAT_EQ(fov[0], drawn[eye].angleLeft);
    EXPECT_FLOAT_EQ(fov[1], drawn[eye].angleRight);
    EXPECT_FLOAT_EQ(fov[2], drawn[eye].angleUp);
    EXPECT_FLOAT_EQ(fov[3], drawn[eye].angleDown);
    ImageData img = EyeImage(eye);
    ImageCodec::WritePng(std::filesystem::path(MORVEL_TEST_OUTPUT_DIR) / names[eye], img);
    float cx = 0, cy = 0;
    ASSERT_TRUE(Centroid(img, [](Color32 c) { return c.r > 60; }, cx, cy));
    // Where the submitted frustum shows the direction straight ahead (40 m away: the eyes'
    // 6.4 cm apart shift it by well under a pixel).
    const float l = std::tan(fov[0]), r = std::tan(fov[1]), u = std::tan(fov[2]), d = std::tan(fov[3]);
    ax[eye] = -l / (r - l) * img.width;
    ay[eye] = img.height - (-d / (u - d) * img.height);
    EXPECT_NEAR(cx, ax[eye], 1.5f);
    EXPECT_NEAR(cy, ay[eye], 1.5f);
    const Color32 c = img.At(static_cast<int>(cx), static_cast<int>(cy));
    EXPECT_NEAR(c.r, flat.r, 3);
    EXPECT_NEAR(c.g, flat.g, 3);
    EXPECT_NEAR(c.b, flat.b, 3);
  }
  // The runtime's eyes are asymmetric: a symmetric frustum would put it mid-image in both.
  EXPECT_GT(ax[0], 64 * 0.55f);
  EXPECT_LT(ax[1], 64 * 0.45f);
}

// Both eyes draw one list, culled once for the two: what only one eye sees, at the outer edge of
// its wider side, is still drawn in that eye (and not in the other).
TEST_F(StereoGl, WhatOnlyOneEyeSeesAtItsOuterEdgeIsDrawnInThatEye) {
  auto* rig = SceneObject::Create("Rig");
  Camera* cam = testing_support::CreateMainCamera(60);
  cam->transform().set_parent(&rig->transform());
  cam->transform().set_localPosition(Vector3(0, 1.6f, 0));
  const float head[3] = {0, 1.6f, 0}, identity[4] = {0, 0, 0, 1};
  fake.setPose("/user/head", head, identity);
  // 47 degrees out from each eye, a metre away: past the other eye's narrower inner side.
  const float a = 47 * Mathf::Deg2Rad;
  Square(Vector3(0.032f + std::sin(a), 1.6f, std::cos(a)), 0.2f, Color(1, 0, 0, 1));
  Square(Vector3(-0.032f - std::sin(a), 1.6f, std::cos(a)), 0.2f, Color(0, 1, 0, 1));
  StartSession();
  GlStereoRenderer stereo(*gl.renderer);
  ASSERT_TRUE(stereo.RenderXRFrame(engine->scene(), *cam));
  const ImageData left = EyeImage(0), right = EyeImage(1);
  ASSERT_FALSE(left.empty());
  ASSERT_FALSE(right.empty());
  auto red = [](Color32 c) { return c.r > 150 && c.g < 80; };
  auto green = [](Color32 c) { return c.g > 150 && c.r < 80; };
  float x = 0, y = 0;
  ASSERT_TRUE(Centroid(right, red, x, y)) << "the right eye's outer square is missing";
  EXPECT_GT(x, right.width * 0.75f);
  EXPECT_FALSE(Centroid(right, green, x, y));
  ASSERT_TRUE(Centroid(left, green, x, y)) << "the left eye's outer square is missing";
  EXPECT_LT(x, left.width * 0.25f);
  EXPECT_FALSE(Centroid(left, red, x, y));
}

TEST_F(StereoGl, WithoutAHeadsetSessionNoStereoFrameIsDrawn) {
  Camera* cam = testing_support::CreateMainCamera(60);
  GlStereoRenderer stereo(*gl.renderer);
  EXPECT_FALSE(stereo.RenderXRFrame(engine->scene(), *cam));
  EXPECT_FALSE(stereo.MirrorLeftEye(0, kW, kH));
}

}  // namespace

#endif  // MORVEL_HAVE_OPENXR
