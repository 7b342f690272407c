// A 3D label keeps drawing the same pixels when other text makes the shared glyph atlas grow or
// clear (its glyphs move, so its UVs must be made again).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/SceneObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/TextMesh.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/GlyphAtlasTexture.h"
#include "support/OffscreenGl.h"
#include "support/TestEngine.h"

namespace engine {
namespace {

class TextMeshGl : public testing_support::GlTestEngine {
 protected:
  TextMeshGl() : GlTestEngine(200, 100, 60) {}
  void SetUp() override {
    GlTestEngine::SetUp();
    InstallTextMeshLayout();
  }
  void TearDown() override {
    TextMesh::ResetLayoutProvider();
    GlyphAtlas::ResetShared();
    GlTestEngine::TearDown();
  }
  TextMesh* Label(const std::string& name, const std::string& text, const Vector3& pos) {
    auto* o = SceneObject::Create(name);
    o->transform().set_position(pos);
    auto* tm = o->AddComponent<TextMesh>();
    tm->set_text(text);
    tm->set_fontSize(40);
    tm->set_characterSize(0.25f);
    tm->set_anchor(TextAnchor::MiddleCenter);
    return tm;
  }
};

TEST_F(TextMeshGl, LabelDrawsTheSamePixelsAfterTheAtlasGrowsOrClears) {
  struct Case {
    const char* name;
    int maxSize;  // 64: the filler cannot fit, the atlas clears; 4096: it grows
  } cases[] = {{"growth", 4096}, {"clearing", 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GlyphAtlas::ResetShared(64, 64, c.maxSize);
    TextMesh* label = Label("label", "Ag", {0, 0, 3});
    Step();
    ImageData before = renderer->ReadPixels();
    uint64_t generation = GlyphAtlas::Shared().generation();

    // Other text, drawn once out of sight, fills the small atlas.
    TextMesh* filler = Label("filler", "The quick brown fox jumps over the lazy dog 0123456789", {0, 0, -3});
    Step();
    ASSERT_NE(GlyphAtlas::Shared().generation(), generation);
    // Right in the frame the atlas grew, too (a cleared atlas too small for the frame's text
    // cannot hold every label at once).
    if (c.maxSize > 64) {
      EXPECT_EQ(renderer->ReadPixels().pixels, before.pixels);
    }
    filler->sceneObject()->SetActive(false);
    Step();
    ImageData after = renderer->ReadPixels();
    std::string out = std::string(MORVEL_TEST_OUTPUT_DIR) + "/text_mesh_after_atlas_" + c.name + ".png";
    ImageCodec::WritePng(out, after);

    // And as a label made from scratch now draws it.
    Destroy(label->sceneObject());
    Step();
    Label("fresh", "Ag", {0, 0, 3});
    Step();
    ImageData fresh = renderer->ReadPixels();

    int ink = 0;
    for (size_t i = 0; i < before.pixels.size(); i += 4) ink += before.pixels[i] > 128;
    EXPECT_GT(ink, 50);  // the label is there at all
    EXPECT_EQ(after.pixels, before.pixels);
    EXPECT_EQ(fresh.pixels, before.pixels);
    for (auto* t : engine->scene().FindObjectsOfType<TextMesh>(true)) Destroy(t->sceneObject());
    Step();
  }
}

}  // namespace
}  // namespace engine
