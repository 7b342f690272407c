/*
 * Runs a 3D label through engine steps and inspects the mesh and material that reach a null
 * backend, so glyph placement is checked without drawing. The fixture installs the text layout and
 * a camera before attaching the backend, and detaches it before the layout and the engine go. Each
 * anchor needs its own step, because the test reads the draw list of the last frame.
 */
#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/TextMesh.h"
#include "engine/render/null/NullRenderBackend.h"
#include "engine/text/GlyphAtlasTexture.h"
#include "support/TestEngine.h"

using namespace engine;

namespace {
class TextMeshLayoutTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    InstallTextMeshLayout();
    auto* cam = SceneObject::Create("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<Camera>();
    backend.Attach(*engine);
  }
  void TearDown() override {
    backend.Detach();
    TextMesh::ResetLayoutProvider();
    TestEngine::TearDown();
  }
  NullRenderBackend backend;
};
}  // namespace

TEST_F(TextMeshLayoutTest, LabelsGetGlyphQuadsPlacedByAnchorAndSize) {
  auto* obj = SceneObject::Create("Label");
  obj->transform().set_position({0, 0, 3});
  auto* tm = obj->AddComponent<TextMesh>();
  tm->set_text("Hi there");
  tm->set_fontSize(20);
  tm->set_characterSize(0.5f);
  tm->set_anchor(TextAnchor::MiddleCenter);
  Step();
  const auto& items = backend.lastFrame().at(0).drawList.items;
  ASSERT_EQ(items.size(), 1u);
  const Mesh& mesh = *items[0].mesh;
  EXPECT_EQ(mesh.vertexCount(), 7 * 4);  // seven glyphs with ink, the space has none
  EXPECT_EQ(items[0].material->mainTexture(), GlyphAtlasTexture::Shared());
  // Centred on the object; an em of 20 x 0.5 / 10 = 1 unit: capitals about 0.7 high.
  Bounds b = mesh.bounds();
  EXPECT_NEAR(b.center.x, 0, 0.1f);
  EXPECT_GT(b.size().y, 0.6f);
  EXPECT_LT(b.size().y, 1.4f);

  tm->set_anchor(TextAnchor::UpperLeft);
  Step();
  Bounds left = backend.lastFrame().at(0).drawList.items[0].mesh->bounds();
  // The object's position is now the text's upper-left corner, so the mesh extends right and down
  // from zero, within 0.01.
  EXPECT_GT(left.min().x, -0.01f);
  EXPECT_LT(left.max().y, 0.01f);
}
