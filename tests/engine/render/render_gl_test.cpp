// Offscreen GL rendering (SDL_VIDEODRIVER=offscreen, Mesa's software GL): a known camera looks at
// a sky sphere with a generated equirectangular picture, opaque and transparent quads and a
// line; the frames are saved under build/test-output/ and pixels are checked.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "engine/core/SceneObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/platform/SdlWindow.h"
#include "support/TestEngine.h"
#include "support/OffscreenGl.h"

namespace engine {
namespace {

constexpr int kW = 320, kH = 240;
// The sky picture: 9 x 5 blocks of distinct colours; block (column, row from the top).
constexpr int kCols = 9, kRows = 5, kBlock = 64;

Color32 BlockColour(int col, int row) {
  return {static_cast<uint8_t>(col * 28 + 10), static_cast<uint8_t>(row * 50 + 20),
          static_cast<uint8_t>(255 - col * 20), 255};
}

// The block a direction falls in, by the sky convention (u = 0.5 + atan2(x, z) / 2pi,
// v = 0.5 + asin(y) / pi, v = 1 at the picture's top row).
Color32 SkyColour(const Vector3& dir) {
  Vector3 d = dir.normalized();
  float u = 0.5f + std::atan2(d.x, d.z) / (2 * Mathf::PI);
  float v = 0.5f + std::asin(d.y) / Mathf::PI;
  return BlockColour(static_cast<int>(u * kCols), static_cast<int>((1 - v) * kRows));
}

std::shared_ptr<Texture2D> SkyPicture() {
  ImageData img(kCols * kBlock, kRows * kBlock);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) img.Set(x, y, BlockColour(x / kBlock, y / kBlock));
  // As a picture file would arrive: encoded bytes.
  auto tex = std::make_shared<Texture2D>(1, 1);
  tex->LoadImage(ImageCodec::EncodePng(img), "sky.png");
  return tex;
}

::testing::AssertionResult Near(Color32 actual, Color32 expected, int tolerance = 3) {
  return testing_support::NearColour(actual, expected, tolerance);
}

class RenderGl : public testing_support::GlTestEngine {
 protected:
  RenderGl() : GlTestEngine(kW, kH, 90) {}
  void SetUp() override {
    GlTestEngine::SetUp();
  }

  MeshRenderer* Quad(const std::string& name, const Vector3& pos, float size, const std::string& shader,
                     const Color& colour) {
    auto* o = SceneObject::Create(name);
    o->transform().set_position(pos);
    o->AddComponent<MeshFilter>()->set_sharedMesh(Mesh::CreateQuad(size, size));
    auto* r = o->AddComponent<MeshRenderer>();
    auto m = std::make_shared<Material>(shader);
    m->set_color(colour);
    r->set_sharedMaterial(m);
    return r;
  }

  MeshRenderer* Sky(std::shared_ptr<Texture2D> tex) {
    auto* o = SceneObject::Create("Sky");
    o->AddComponent<MeshFilter>()->set_sharedMesh(Mesh::CreateInsideOutSphere(50));
    auto* r = o->AddComponent<MeshRenderer>();
    auto m = std::make_shared<Material>("Morvel/Sky");
    m->set_mainTexture(std::move(tex));
    r->set_sharedMaterial(m);
    return r;
  }

  // Screen pixel of a world point (the camera at the origin looking +Z).
  Color32 At(const Vector3& world) {
    Vector3 s = cam->WorldToScreenPoint(world);
    return renderer->ReadPixel(static_cast<int>(s.x), static_cast<int>(s.y));
  }

  std::string Save(const std::string& name) {
    std::string path = std::string(MORVEL_TEST_OUTPUT_DIR) + "/" + name;
    EXPECT_TRUE(renderer->Screenshot(path));
    EXPECT_TRUE(std::filesystem::exists(path));
    return path;
  }

};

TEST_F(RenderGl, SkyQuadsAndLine) {
  Sky(SkyPicture());
  Quad("red wall", {-2, 0, 5}, 2, "Unlit/Color", Color::red());
  // Behind the red wall: the depth test must keep it hidden where they overlap.
  Quad("green wall behind", {-3, -1, 6}, 2, "Unlit/Color", Color::green());
  Quad("blue glass", {-1, 0, 4}, 2, "Unlit/Transparent", Color(0, 0, 1, 0.5f));
  // Turned away from the camera: culled, the sky shows through.
  Quad("back face", {2, 2, 5}, 1, "Unlit/Color", Color::white())->transform().set_rotation(Quaternion::Euler(0, 180, 0));
  auto* line = SceneObject::Create("line")->AddComponent<LineRenderer>();
  line->SetPositions({{1, -1, 5}, {3, -1, 5}});
  line->startWidth = line->endWidth = 0.2f;
  line->set_startColor(Color::green());
  line->set_endColor(Color::green());
  Step();
  Save("render_scene.png");

  EXPECT_EQ(renderer->ReadPixels().width, kW);
  // Sky texels in known directions: straight ahead is the middle of the picture, 45 degrees to
  // the right is further right in it, 30 degrees up is higher.
  EXPECT_TRUE(Near(At({0.3f, -0.6f, 10}), BlockColour(4, 2)));
  EXPECT_TRUE(Near(At({0.3f, -0.6f, 10}), SkyColour({0.3f, -0.6f, 10})));
  EXPECT_TRUE(Near(At({10, 0, 10}), BlockColour(5, 2)));
  EXPECT_TRUE(Near(At({0.5f, 5.77f, 10}), BlockColour(4, 1)));
  EXPECT_TRUE(Near(At({-10, 0, 10}), BlockColour(3, 2)));
  // Opaque quad, and the blended colour where the glass lies over it and over the sky.
  EXPECT_TRUE(Near(At({-2.8f, 0, 5}), Color32(255, 0, 0, 255)));
  Color32 sky = SkyColour({-0.2f, 0, 4});
  EXPECT_TRUE(Near(At({-1.6f, 0.5f, 5}), Color32(127, 0, 127, 255)));
  EXPECT_TRUE(Near(At({-0.2f, 0, 4}), Color32(sky.r / 2, sky.g / 2, static_cast<uint8_t>((sky.b + 255) / 2), 255)));
  // The green wall only shows where the red one does not cover it.
  EXPECT_TRUE(Near(At({-3.8f, -1.6f, 6}), Color32(0, 255, 0, 255)));
  EXPECT_TRUE(Near(At({-3.2f, -0.8f, 6}), Color32(255, 0, 0, 255)));
  EXPECT_TRUE(Near(At({2, -1, 5}), Color32(0, 255, 0, 255)));
  EXPECT_TRUE(Near(At({2, 2, 5}), SkyColour({2, 2, 5})));
}

TEST_F(RenderGl, StereoAnd180Skies) {
  auto* sky = Sky(SkyPicture());
  auto m = sky->material();
  m->DisableKeyword("MONOSCOPIC");
  m->EnableKeyword("STEREO_TOP_BOTTOM");
  // Top-bottom: the left eye sees the top half of the picture, the right eye the bottom half.
  // Straight ahead (v 0.5) is v 0.75 of the picture for the left eye (block row 1), 0.25 for the
  // right (row 3).
  Step();
  Save("render_sky_top_bottom_left.png");
  EXPECT_TRUE(Near(At({0.3f, -0.2f, 10}), BlockColour(4, 1)));
  cam->stereoEye = StereoEye::Right;
  Step();
  Save("render_sky_top_bottom_right.png");
  EXPECT_TRUE(Near(At({0.3f, -0.2f, 10}), BlockColour(4, 3)));

  // Left-right: each eye sees half the width; ahead (u 0.5) is u 0.25 (left eye) or 0.75.
  m->DisableKeyword("STEREO_TOP_BOTTOM");
  m->EnableKeyword("STEREO_LEFT_RIGHT");
  cam->stereoEye = StereoEye::Left;
  Step();
  EXPECT_TRUE(Near(At({0.3f, -0.6f, 10}), BlockColour(2, 2)));
  cam->stereoEye = StereoEye::Right;
  Step();
  EXPECT_TRUE(Near(At({0.3f, -0.6f, 10}), BlockColour(6, 2)));

  // 180 degrees, mono: the picture spans the front half; 45 degrees right is u 0.75 of it;
  // behind the viewer is black.
  m->DisableKeyword("STEREO_LEFT_RIGHT");
  m->EnableKeyword("MEDIA_180");
  cam->stereoEye = StereoEye::Left;
  Step();
  Save("render_sky_180_front.png");
  EXPECT_TRUE(Near(At({0.3f, -0.6f, 10}), BlockColour(4, 2)));
  EXPECT_TRUE(Near(At({10, 0, 10}), BlockColour(6, 2)));
  cam->transform().set_rotation(Quaternion::Euler(0, 180, 0));
  Step();
  Save("render_sky_180_back.png");
  EXPECT_TRUE(Near(At({0.3f, -0.6f, -10}), Color32(0, 0, 0, 255)));
}

TEST_F(RenderGl, ResourcesFollowTheirOwners) {
  auto* wall = Quad("wall", {0, 0, 5}, 2, "Unlit/Texture", Color::white());
  auto tex = std::make_shared<Texture2D>(2, 2, false);
  tex->MarkReadable();  // edited again after its upload
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) tex->SetPixel(x, y, Color(1, 1, 0, 1));
  tex->Apply();
  wall->sharedMaterial()->set_mainTexture(tex);
  Step();
  EXPECT_TRUE(Near(At({0, 0, 5}), Color32(255, 255, 0, 255)));
  // Edited pixels reach the GPU after Apply.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) tex->SetPixel(x, y, Color(0, 1, 1, 1));
  tex->MarkReadable(false);
  tex->Apply();
  Step();
  EXPECT_TRUE(Near(At({0, 0, 5}), Color32(0, 255, 255, 255)));
  EXPECT_FALSE(tex->isReadable());  // released after the upload once no longer marked readable
  EXPECT_EQ(renderer->cachedTextureCount(), 1u);
  EXPECT_EQ(renderer->cachedMeshCount(), 1u);
  // Gone from the scene and from every owner: freed at the end of the frame.
  wall->sharedMaterial()->set_mainTexture(nullptr);
  tex.reset();
  Destroy(wall->sceneObject());
  Step();
  Step();
  EXPECT_EQ(renderer->cachedTextureCount(), 0u);
  EXPECT_EQ(renderer->cachedMeshCount(), 0u);
  EXPECT_TRUE(Near(At({0, 0, 5}), Color32(0, 0, 0, 255)));
}

}  // namespace
}  // namespace engine
