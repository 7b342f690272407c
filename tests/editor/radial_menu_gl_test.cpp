// The radial menu as drawn: the menu template on the controller in front of the camera, the thumb
// held towards the top sector. The lit sector and its hold progress show; the others stay at
// rest; after the click the lit toggle keeps its toggled colour. Screenshots under
// build/test-output/.
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/EditorHandsFixture.h"
#include "editor/radialmenu/RadialItems.h"
#include "editor/radialmenu/RadialMenuScript.h"
#include "editor/radialmenu/TagMenuActions.h"
#include "engine/core/Resources.h"
#include "engine/render/Camera.h"
#include "engine/ui/Image.h"
#include "engine/render/gl/GlRenderer.h"
#include "support/OffscreenGl.h"

namespace {

namespace fs = std::filesystem;
using editor::EditorState;

constexpr int kW = 480, kH = 480;

class RadialMenuGl : public testing_support::OffscreenGlFixture<editor_test::EditorHandsFixture> {
 protected:
  RadialMenuGl() : OffscreenGlFixture(kW, kH, 60) {}
  void SetUp() override {
    OffscreenGlFixture::SetUp();
    cam->backgroundColor = engine::Color(0.9f, 0.9f, 0.9f, 1);
    // The menu rides 3 cm above and 6 cm ahead of the controller: 40 cm before the camera.
    controllerObject->transform().set_position({0, -0.03f, 0.34f});
    editor::RadialMenuTemplate::Register();
    menuObject = engine::Instantiate(editor::RadialMenuTemplate::Path, &controllerObject->transform());
    ASSERT_NE(menuObject, nullptr);
    menu = menuObject->GetComponent<editor::RadialMenuScript>();
    menu->Initialize(pointer);
    menu->Show();
    Step();
  }
  // The pixel at a point of the menu's plane given in its canvas units from the centre.
  engine::Color32 At(float x, float y) {
    return PixelAtWorld(menuObject->transform().TransformPoint({x, y, 0}));
  }
  static bool Near(engine::Color32 c, const engine::Color& want, int tolerance = 30) {
    auto close = [&](uint8_t v, float w) { return std::abs(static_cast<int>(v) - static_cast<int>(w * 255)) <= tolerance; };
    return close(c.r, want.r) && close(c.g, want.g) && close(c.b, want.b);
  }
  engine::SceneObject* menuObject = nullptr;
  editor::RadialMenuScript* menu = nullptr;
};

TEST_F(RadialMenuGl, TheLitSectorShowsItsHoldProgressAndTheToggledColourAfter) {
  auto* move = dynamic_cast<editor::ToggleableRadialItemScript*>(menu->radialItems[0].get());
  ASSERT_NE(move, nullptr);
  ASSERT_TRUE(renderer->Screenshot(fs::path(MORVEL_TEST_OUTPUT_DIR) / "editor-radial-rest.png"));
  // At rest every sector has its rest colour: top, left, bottom, right.
  for (auto [x, y] : {std::pair{0.f, 165.f}, {-165.f, 0.f}, {0.f, -165.f}, {165.f, 0.f}})
    EXPECT_TRUE(Near(At(x, y), move->NormalColor)) << x << "," << y;
  controller().pad = {0, 0.9f};
  Step(25);
  ASSERT_TRUE(renderer->Screenshot(fs::path(MORVEL_TEST_OUTPUT_DIR) / "editor-radial-holding.png"));
  EXPECT_TRUE(Near(At(0, 165), move->HoverColor));
  EXPECT_TRUE(Near(At(-165, 0), move->NormalColor));
  EXPECT_TRUE(Near(At(0, -165), move->NormalColor));
  // Half the hold: the strip under "Move" is lit on its left half only.
  EXPECT_NEAR(move->ProgressBar->fillAmount(), 0.5f, 0.05f);
  EXPECT_TRUE(Near(At(-30, 100), engine::Color::white(), 40));
  EXPECT_TRUE(Near(At(30, 100), move->HoverColor));
  Step(30);
  EXPECT_EQ(EditorState::CurrentInteractionMode, EditorState::InteractionMode::InMoveMode);
  controller().pad = {0, 0};
  Step(2);
  ASSERT_TRUE(renderer->Screenshot(fs::path(MORVEL_TEST_OUTPUT_DIR) / "editor-radial-move-on.png"));
  EXPECT_TRUE(Near(At(0, 165), move->ToggledNormalColor));
  EXPECT_TRUE(Near(At(-165, 0), move->NormalColor));
}

}  // namespace
