// The loading page and a pop-up drawn offscreen by the GL renderer; the frames are saved under
// build/test-output/ and a few pixels are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/AppFixture.h"
#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "common/MorvelColors.h"
#include "common/Widgets.h"
#include "engine/platform/SdlWindow.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GlRenderer.h"
#include "support/OffscreenGl.h"

namespace {

constexpr int kW = 960, kH = 540;

::testing::AssertionResult Near(engine::Color32 actual, const engine::Color& expected, int tolerance = 6) {
  const engine::Color32 e(static_cast<uint8_t>(expected.r * 255 + 0.5f), static_cast<uint8_t>(expected.g * 255 + 0.5f),
                          static_cast<uint8_t>(expected.b * 255 + 0.5f), 255);
  const int d = std::max({std::abs(actual.r - e.r), std::abs(actual.g - e.g), std::abs(actual.b - e.b)});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << actual << " expected " << e;
}

class PagesGl : public testing_support::OffscreenGlFixture<app_test::AppFixture> {
 protected:
  PagesGl() : OffscreenGlFixture(kW, kH, 0, true) {}
  std::filesystem::path Output(const char* name) { return std::filesystem::path(MORVEL_TEST_OUTPUT_DIR) / name; }
  // Pixel at a fraction of the frame, from the lower-left corner.
  engine::Color32 At(float x, float y) {
    return renderer->ReadPixel(static_cast<int>(x * kW), static_cast<int>(y * kH));
  }
};

TEST_F(PagesGl, LoadingPage) {
  // The launch waits on its migration, so the loading page stays up.
  services->holdMigration.emplace();
  Build();
  Step(3);
  ASSERT_NE(Page("Loading Page"), nullptr);
  ASSERT_TRUE(renderer->Screenshot(Output("app-loading-page.png")));
  // The application's icon above the middle (its accent-coloured face inside its top-left corner),
  // the page background at the corners.
  EXPECT_TRUE(Near(At(0.467f, 0.642f), app::MorvelColors::Green, 40));
  EXPECT_TRUE(Near(At(0.05f, 0.5f), app::Widgets::Background));
  services->holdMigration->TrySetResult();
  Step(2);
}

TEST_F(PagesGl, PopupOverTheLandingPage) {
  Launch();
  app::Popup* popup = app::PopUpManager::CreatePopup("Leave the application?", "Downloads in progress will stop.", false);
  popup->set_YesText("Leave");
  popup->set_NoText("Stay");
  popup->set_YesButtonColor(app::MorvelColors::Red);
  Step(3);
  ASSERT_TRUE(renderer->Screenshot(Output("app-popup.png")));
  // The panel in the middle; the page behind it dimmed.
  EXPECT_TRUE(Near(At(0.5f, 0.55f), app::Widgets::Surface));
  const engine::Color32 corner = At(0.03f, 0.5f);
  EXPECT_LT(corner.r + corner.g + corner.b, 3 * static_cast<int>(app::Widgets::Background.b * 255));
  // Closing it gives the landing page back.
  popup->Close();
  Step(2);
  ASSERT_TRUE(renderer->Screenshot(Output("app-landing-page.png")));
  EXPECT_TRUE(Near(At(0.03f, 0.5f), app::Widgets::Background));
}

}  // namespace
