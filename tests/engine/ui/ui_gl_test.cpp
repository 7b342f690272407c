// A world-space canvas drawn offscreen through the GL backend: a panel, a Latin and an Arabic
// label, a button with its label and a sprite image. The frame goes to
// build/test-output/ui_canvas.png; pixels are checked where the layout put each thing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/platform/SdlWindow.h"
#include "engine/text/Font.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/text/TextShaper.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "support/TestEngine.h"
#include "support/OffscreenGl.h"
#include "UiTestScene.h"

using namespace engine;
using namespace ui_test;

namespace {

constexpr int kW = 480, kH = 360;
const Color kPanel(0.1f, 0.1f, 0.1f, 1);
const Color kButton(0.1f, 0.3f, 0.9f, 1);
// "marhaban" (hello), in logical order.
const std::string kArabic = "\u0645\u0631\u062D\u0628\u0627";

int Diff(Color32 a, Color32 b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); }

class UiGl : public testing_support::GlTestEngine {
 protected:
  UiGl() : GlTestEngine(kW, kH, 60) {}
  void SetUp() override {
    GlTestEngine::SetUp();
  }

  Color32 PixelAt(const Transform& t, Vector2 local) {
    Vector3 s = cam->WorldToScreenPoint(t.TransformPoint(Vector3(local.x, local.y, 0)));
    return renderer->ReadPixel(static_cast<int>(s.x), static_cast<int>(s.y));
  }

  // Share of the pixels inside a glyph quad (shrunk by a pixel) that differ from the background.
  float InkIn(const Transform& t, const GlyphQuad& q, Color32 background) {
    Vector3 a = cam->WorldToScreenPoint(t.TransformPoint(Vector3(q.min.x, q.min.y, 0)));
    Vector3 b = cam->WorldToScreenPoint(t.TransformPoint(Vector3(q.max.x, q.max.y, 0)));
    int x0 = static_cast<int>(std::min(a.x, b.x)) + 1, x1 = static_cast<int>(std::max(a.x, b.x)) - 1;
    int y0 = static_cast<int>(std::min(a.y, b.y)) + 1, y1 = static_cast<int>(std::max(a.y, b.y)) - 1;
    int ink = 0, all = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        ++all;
        ink += Diff(renderer->ReadPixel(x, y), background) > 60;
      }
    return all ? static_cast<float>(ink) / static_cast<float>(all) : 0.0f;
  }

  std::vector<GlyphQuad> QuadsOf(Text& t) {
    int a = static_cast<int>(t.alignment);
    return TextShaper::BuildQuads(t.shaped(), t.rectTransform()->rect(), static_cast<float>(a % 3) * 0.5f,
                                  static_cast<float>(a / 3) * 0.5f, true, GlyphAtlas::Shared(),
                                  t.canvas()->dynamicPixelsPerUnit);
  }

};

}  // namespace

TEST_F(UiGl, CanvasWithLatinAndArabicTextButtonAndImage) {
  // 800 x 600 units at 1/400 m per unit: 2 m x 1.5 m, 2 m in front of the camera.
  Canvas* canvas = MakeCanvas("Canvas", {800, 600}, {0, 0, 2}, 0.0025f);
  Image* panel = MakeImage("Panel", &canvas->transform(), {800, 600}, {0, 0}, kPanel);

  auto label = [&](const std::string& name, const std::string& s, Vector2 pos, TextAnchor align) {
    auto* rt = MakeRect(name, &panel->transform(), {360, 90}, pos);
    auto* t = rt->sceneObject()->AddComponent<Text>();
    t->set_text(s);
    t->fontSize = 56;
    t->alignment = align;
    t->set_color(Color::white());
    t->SetFontFamily("OpenSansSemiBold");
    return t;
  };
  Text* latin = label("Latin", "Hello World", {-200, 200}, TextAnchor::MiddleLeft);
  Text* arabic = label("Arabic", kArabic, {200, 200}, TextAnchor::MiddleRight);

  Image* buttonImage = MakeImage("Button", &panel->transform(), {300, 120}, {-200, -150}, kButton);
  buttonImage->sceneObject()->AddComponent<Button>();
  auto* buttonLabelRt = MakeRect("Label", &buttonImage->transform(), {300, 120});
  auto* buttonLabel = buttonLabelRt->sceneObject()->AddComponent<Text>();
  buttonLabel->set_text("OK");
  buttonLabel->fontSize = 48;
  buttonLabel->alignment = TextAnchor::MiddleCenter;
  buttonLabel->set_color(Color::white());

  // A 2 x 1 sprite: red on the left, green on the right.
  auto tex = std::make_shared<Texture2D>(2, 1, false);
  tex->filterMode = FilterMode::Point;
  tex->SetPixel(0, 0, Color::red());
  tex->SetPixel(1, 0, Color::green());
  tex->Apply();
  Image* picture = MakeImage("Picture", &panel->transform(), {240, 160}, {200, -150});
  picture->set_sprite(Sprite::Create(tex, engine::Rect(0, 0, 2, 1), {0.5f, 0.5f}));

  Step(2);
  std::string path = std::string(MORVEL_TEST_OUTPUT_DIR) + "/ui_canvas.png";
  ASSERT_TRUE(renderer->Screenshot(path));
  ASSERT_TRUE(std::filesystem::exists(path));

  Color32 panelPx(26, 26, 26, 255);
  // The panel between the labels and the widgets.
  EXPECT_LE(Diff(PixelAt(panel->transform(), {0, 40}), panelPx), 4);
  // The button's face away from its label, and the picture's two halves.
  EXPECT_LE(Diff(PixelAt(buttonImage->transform(), {-130, 50}), Color32(Color(kButton))), 6);
  EXPECT_LE(Diff(PixelAt(picture->transform(), {-60, 0}), Color32(255, 0, 0, 255)), 4);
  EXPECT_LE(Diff(PixelAt(picture->transform(), {60, 0}), Color32(0, 255, 0, 255)), 4);

  // Every glyph quad of the labels has ink; the space between lines of the panel has none.
  for (Text* t : std::vector<Text*>{latin, arabic, buttonLabel}) {
    auto quads = QuadsOf(*t);
    ASSERT_FALSE(quads.empty()) << t->sceneObject()->name;
    Color32 bg = t == buttonLabel ? Color32(Color(kButton)) : panelPx;
    for (auto& q : quads) EXPECT_GT(InkIn(t->transform(), q, bg), 0.08f) << t->sceneObject()->name << " glyph at " << q.min.x;
  }
  // Left-aligned Latin starts at the rectangle's left edge, right-aligned Arabic ends at its right.
  auto lq = QuadsOf(*latin);
  auto aq = QuadsOf(*arabic);
  EXPECT_NEAR(lq.front().min.x, latin->rectTransform()->rect().xMin(), 6);
  float arabicRight = -1e9f;
  for (auto& q : aq) arabicRight = std::max(arabicRight, q.max.x);
  EXPECT_NEAR(arabicRight, arabic->rectTransform()->rect().xMax(), 6);
  // Nothing is drawn left of the Arabic word inside its rectangle.
  float arabicLeft = 1e9f;
  for (auto& q : aq) arabicLeft = std::min(arabicLeft, q.min.x);
  EXPECT_LE(Diff(PixelAt(arabic->transform(), {(arabic->rectTransform()->rect().xMin() + arabicLeft) / 2, 0}), panelPx), 4);

  // The Arabic word as drawn: joined forms, right to left.
  const ShapedText& shaped = arabic->shaped();
  ASSERT_EQ(shaped.glyphs.size(), 5u);
  std::vector<uint32_t> drawn, logical;
  for (auto& g : shaped.glyphs) drawn.push_back(g.glyph);
  for (auto& [cp, byte] : TextShaper::DecodeUtf8(kArabic)) logical.push_back(shaped.glyphs[0].font->GlyphIndex(cp));
  EXPECT_NE(drawn, logical);
  EXPECT_NE(drawn, std::vector<uint32_t>(logical.rbegin(), logical.rend()));
  // The first letter (byte 0) is the rightmost quad on screen.
  auto rightmost = std::max_element(aq.begin(), aq.end(), [](const GlyphQuad& a, const GlyphQuad& b) { return a.max.x < b.max.x; });
  EXPECT_EQ(rightmost->cluster, 0u);
}

// A canvas whose text changes after it was drawn shows the new text exactly as a canvas built
// with that text does (the reused meshes are brought up to date, nothing stale stays).
TEST_F(UiGl, ChangedTextDrawsTheSamePixelsAsAFreshCanvas) {
  auto build = [&](const std::string& s) {
    Canvas* canvas = MakeCanvas("Canvas", {800, 600}, {0, 0, 2}, 0.0025f);
    MakeImage("Panel", &canvas->transform(), {800, 600}, {0, 0}, kPanel);
    auto* t = MakeRect("Label", &canvas->transform(), {700, 400})->sceneObject()->AddComponent<Text>();
    t->set_text(s);
    t->fontSize = 48;
    t->set_color(Color::white());
    return std::make_pair(canvas, t);
  };
  auto [canvas, text] = build("First words, drawn once");
  Step(2);
  ImageData before = renderer->ReadPixels();
  text->set_text("Then other words, longer, on more than one line of this label");
  Step(2);
  ImageData changed = renderer->ReadPixels();
  ASSERT_TRUE(renderer->Screenshot(std::string(MORVEL_TEST_OUTPUT_DIR) + "/ui_text_changed.png"));
  EXPECT_NE(changed.pixels, before.pixels);

  Destroy(canvas->sceneObject());
  build(text->text());
  Step(2);
  ImageData fresh = renderer->ReadPixels();
  ASSERT_TRUE(renderer->Screenshot(std::string(MORVEL_TEST_OUTPUT_DIR) + "/ui_text_fresh.png"));
  ASSERT_EQ(changed.pixels.size(), fresh.pixels.size());
  size_t differing = 0;
  for (size_t i = 0; i < fresh.pixels.size(); ++i) differing += changed.pixels[i] != fresh.pixels[i];
  EXPECT_EQ(differing, 0u);
}
