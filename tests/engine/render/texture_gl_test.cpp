// Texture uploads on the GL backend: partial updates go through glTexSubImage2D without making
// the texture again; single-channel and YUV textures sample as documented in Texture2D.h.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "support/OffscreenGl.h"
#include "support/TestEngine.h"

namespace engine {
namespace {

constexpr int kW = 160, kH = 120;

::testing::AssertionResult Near(Color32 actual, Color32 expected, int tolerance = 4) {
  return testing_support::NearColour(actual, expected, tolerance);
}

class TextureGl : public testing_support::GlTestEngine {
 protected:
  TextureGl() : GlTestEngine(kW, kH, 90) {}
  void SetUp() override {
    GlTestEngine::SetUp();
    cam->backgroundColor = Color(0, 0, 1, 1);
  }
  // A quad filling the view (the camera at the origin looking +Z, 90 degrees vertically).
  MeshRenderer* Screen(const std::string& shader, std::shared_ptr<Texture2D> tex) {
    auto* o = SceneObject::Create("screen");
    o->transform().set_position({0, 0, 1});
    o->AddComponent<MeshFilter>()->set_sharedMesh(Mesh::CreateQuad(2.0f * kW / kH, 2));
    auto* r = o->AddComponent<MeshRenderer>();
    auto m = std::make_shared<Material>(shader);
    m->set_mainTexture(std::move(tex));
    r->set_sharedMaterial(m);
    return r;
  }
  // Texture (u, v) of the screen quad to the pixel it lands on.
  Color32 AtUv(float u, float v) {
    return renderer->ReadPixel(static_cast<int>(u * kW), static_cast<int>(v * kH));
  }
};

TEST_F(TextureGl, EditedBlockIsSentAloneWithoutMakingTheTextureAgain) {
  auto tex = std::make_shared<Texture2D>(16, 16, true);
  tex->filterMode = FilterMode::Point;
  tex->MarkReadable();
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) tex->SetPixel(x, y, Color::white());
  tex->Apply();
  Screen("Unlit/Texture", tex);
  Step();
  uint64_t full = renderer->textures().fullUploads(), partial = renderer->textures().partialUploads();
  EXPECT_TRUE(Near(AtUv(0.9f, 0.9f), Color32(255, 255, 255, 255)));

  for (int y = 12; y < 16; ++y)
    for (int x = 12; x < 16; ++x) tex->SetPixel(x, y, Color::red());  // upper-right block
  tex->Apply(false);
  Step();
  EXPECT_EQ(renderer->textures().fullUploads(), full);
  EXPECT_EQ(renderer->textures().partialUploads(), partial + 1);
  EXPECT_TRUE(Near(AtUv(0.9f, 0.9f), Color32(255, 0, 0, 255)));
  EXPECT_TRUE(Near(AtUv(0.1f, 0.1f), Color32(255, 255, 255, 255)));
  // Unchanged: nothing is sent.
  Step();
  EXPECT_EQ(renderer->textures().partialUploads(), partial + 1);
  // A new size makes the texture again.
  tex->Reinitialize(8, 8);
  tex->Apply();
  Step();
  EXPECT_EQ(renderer->textures().fullUploads(), full + 1);
}

TEST_F(TextureGl, ReleasedPixelsComeBackForTheNextRenderer) {
  auto tex = std::make_shared<Texture2D>(4, 4, false);  // as a cached resource would live on
  tex->filterMode = FilterMode::Point;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) tex->SetPixel(x, y, y < 2 ? Color::green() : Color::red());
  tex->Apply();
  Screen("Unlit/Texture", tex);
  Step();
  EXPECT_FALSE(tex->isReadable());
  renderer.reset();  // the window closes; the texture stays
  EXPECT_TRUE(tex->isReadable());
  EXPECT_EQ(Color32(tex->GetPixel(0, 0)), Color32(0, 255, 0, 255));
  EXPECT_EQ(Color32(tex->GetPixel(3, 3)), Color32(255, 0, 0, 255));
  renderer = std::make_unique<GlRenderer>(*window);
  renderer->Attach(*engine);
  Step();
  EXPECT_TRUE(Near(AtUv(0.5f, 0.1f), Color32(0, 255, 0, 255)));
  EXPECT_TRUE(Near(AtUv(0.5f, 0.9f), Color32(255, 0, 0, 255)));
}

TEST_F(TextureGl, SingleChannelFormatsSample) {
  struct Case {
    TextureFormat format;
    const char* shader;
    Color32 left, right;  // texels 255 and 0
  } cases[] = {
      {TextureFormat::Alpha8, "Unlit/Transparent", {255, 255, 255, 255}, {0, 0, 255, 255}},  // white over blue
      {TextureFormat::R8, "Unlit/Texture", {255, 0, 0, 255}, {0, 0, 0, 255}},
  };
  MeshRenderer* screen = nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    auto tex = std::make_shared<Texture2D>(2, 1, c.format, false);
    tex->filterMode = FilterMode::Point;
    const uint8_t bytes[] = {255, 0};
    tex->SetPixelData(0, 0, 2, 1, bytes, 2);
    tex->Apply(false);
    if (!screen) screen = Screen(c.shader, nullptr);
    auto m = std::make_shared<Material>(c.shader);
    m->set_mainTexture(tex);
    screen->set_sharedMaterial(m);
    Step();
    EXPECT_TRUE(Near(AtUv(0.25f, 0.5f), c.left));
    EXPECT_TRUE(Near(AtUv(0.75f, 0.5f), c.right));
  }
}

TEST_F(TextureGl, YuvPlanesAreConvertedWhileSampling) {
  // 4 x 4 limited-range BT.709 frame, top row first: the top half red, the bottom half white.
  constexpr int W = 4, H = 4;
  auto bytes = std::make_shared<std::vector<uint8_t>>(W * H + 2 * 4, 0);
  uint8_t* y = bytes->data();
  uint8_t* u = y + W * H;
  uint8_t* v = u + 4;
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) y[r * W + c] = r < 2 ? 63 : 235;
  u[0] = u[1] = 102;
  v[0] = v[1] = 240;  // chroma row 0: red
  u[2] = u[3] = v[2] = v[3] = 128;  // chroma row 1: neutral
  auto tex = std::make_shared<Texture2D>(W, H, TextureFormat::YUV420, false);
  tex->filterMode = FilterMode::Point;
  TexturePlanes p;
  p.owner = bytes;
  p.data = {y, u, v};
  p.stride = {W, 2, 2};
  p.colorSpace = YuvColorSpace::BT709;
  tex->SetPlanes(p);
  Screen("Unlit/Texture", tex);
  Step();
  EXPECT_TRUE(Near(AtUv(0.5f, 0.9f), Color32(255, 0, 0, 255), 6));
  EXPECT_TRUE(Near(AtUv(0.5f, 0.1f), Color32(255, 255, 255, 255)));
  EXPECT_EQ(tex->planes().data[0], nullptr);  // handed back once uploaded
}

}  // namespace
}  // namespace engine
