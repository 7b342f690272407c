// One played world holding every tag type, drawn through the GL backend: the frame goes to
// build/test-output/player-every-tag.png; pixels are checked on bubbles, pictures, slides, the
// marker picture and the panels' text (an Arabic title among them).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/platform/SdlWindow.h"
#include "engine/render/Camera.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "player/tags/BubbleScript.h"
#include "player/tags/CanvasTag.h"
#include "player/tags/TagWorld.h"
#include "support/OffscreenGl.h"

using namespace tags_test;

namespace {

constexpr int kW = 960, kH = 540;

class EveryTagGl : public testing_support::OffscreenGlFixture<TagWorldTest> {
 protected:
  EveryTagGl() : OffscreenGlFixture(kW, kH, 60) {}
  void SetUp() override {
    OffscreenGlFixture::SetUp();
    cam->backgroundColor = engine::Color(0.2f, 0.3f, 0.5f, 1);
  }
  static void ExpectColor(engine::Color32 got, int r, int g, int b, const char* what) {
    EXPECT_NEAR(got.r, r, 20) << what;
    EXPECT_NEAR(got.g, g, 20) << what;
    EXPECT_NEAR(got.b, b, 20) << what;
  }
};

}  // namespace

TEST_F(EveryTagGl, OneWorldOfEveryTagTypeDrawsItsBubblesPicturesAndPanels) {
  Launch(EveryTagWorld());
  Step(40);  // the opened tags' contents have grown
  namespace fs = std::filesystem;
  fs::create_directories(MORVEL_TEST_OUTPUT_DIR);
  ASSERT_TRUE(renderer->Screenshot(fs::path(MORVEL_TEST_OUTPUT_DIR) / "player-every-tag.png"));

  // Closed bubbles: the default set's teal badge inside the door's outline, the audio tag's too.
  ExpectColor(PixelAtWorld(Tag("door")->bubble->GetComponent<player::BubbleScript>()->icon->transform().position()), 20, 219,
              191, "door icon");
  // The badge's corner of other bubbles, and of the video's Play control.
  auto badge = [&](engine::SceneObject* bubble) {
    auto* b = bubble->GetComponent<player::BubbleScript>();
    return PixelAtWorld(b->icon->transform().TransformPoint({0.06f, -0.06f, 0}));
  };
  for (const char* id : {"quiz", "mic", "audio", "timer", "score", "obj"}) ExpectColor(badge(Tag(id)->bubble.get()), 20, 219, 191, id);
  auto* play = Child(Tag("video")->tagController->transform(), "Play");
  ASSERT_NE(play, nullptr);
  ExpectColor(badge(Child(*play, "bubble")->sceneObject()), 20, 219, 191, "play control");
  // The wide picture (its orange right part), the first slide, the marker's picture.
  ExpectColor(PixelAtWorld(Tag("pic")->content->transform().TransformPoint({0.2f, 0, 0})), 230, 120, 40, "picture");
  ExpectColor(PixelAtWorld(Tag("slides")->slideshow->transform().TransformPoint({0.2f, 0, 0})), 60, 90, 230, "slide 0");
  ExpectColor(PixelAtWorld(Tag("marker")->bubble->transform().TransformPoint({0.2f, 0, 0})), 220, 40, 200, "marker");
  // The panel with a picture on top shows it.
  auto* top = Tag("info-top")->content->GetComponentInChildren<player::CanvasTag>();
  ASSERT_TRUE(top && top->picture);
  auto* pictureRect = top->picture->rectTransform();
  ExpectColor(PixelAtWorld(pictureRect->transform().TransformPoint({pictureRect->rect().center().x + 10, pictureRect->rect().center().y, 0})),
              40, 200, 90, "panel picture");
  // The Arabic title and the Latin text carry ink on the dark panel.
  auto* panel = Tag("info")->content->GetComponentInChildren<player::CanvasTag>();
  ASSERT_NE(panel, nullptr);
  const float titleInk = InkIn(*panel->title->rectTransform()), textInk = InkIn(*panel->text->rectTransform());
  EXPECT_GT(titleInk, 0.008f);
  EXPECT_LT(titleInk, 0.6f);
  EXPECT_GT(textInk, 0.01f);
  EXPECT_LT(textInk, 0.6f);
  auto bg = PixelAtWorld(panel->canvas->transform().TransformPoint({-150, -100, 0}));
  EXPECT_LT(std::max({bg.r, bg.g, bg.b}), 60);
}
