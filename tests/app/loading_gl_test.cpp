// The loading page during an experience's download, drawn offscreen by the GL renderer; the
// frame is saved under build/test-output/ and the progress bar's pixels are checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/AppFixture.h"
#include "app/pages/Loading.h"
#include "common/MorvelColors.h"
#include "common/Strings.h"
#include "common/Widgets.h"
#include "engine/platform/SdlWindow.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "support/OffscreenGl.h"

namespace {

constexpr int kW = 960, kH = 540;

int Distance(engine::Color32 a, const engine::Color& e) {
  const int r = static_cast<int>(e.r * 255 + 0.5f), g = static_cast<int>(e.g * 255 + 0.5f),
            b = static_cast<int>(e.b * 255 + 0.5f);
  return std::max({std::abs(a.r - r), std::abs(a.g - g), std::abs(a.b - b)});
}

class LoadingGl : public testing_support::OffscreenGlFixture<app_test::AppFixture> {
 protected:
  LoadingGl() : OffscreenGlFixture(kW, kH, 0, true) {}
  void SetUp() override {
    OffscreenGlFixture::SetUp();
    app::Strings::Get("Of").UpdateString("of");
  }
  void TearDown() override {
    app::Strings::Reset();
    OffscreenGlFixture::TearDown();
  }
};

TEST_F(LoadingGl, DownloadProgressOnTheLoadingPage) {
  services->holdMigration.emplace();
  Build();
  Step(3);
  auto* page = Page("Loading Page");
  ASSERT_NE(page, nullptr);
  auto* loading = page->GetComponent<app::Loading>();
  loading->Launch();
  Step();
  auto* status = app::Loading::StatusOf(loading->DownloadingObject.get());
  status->UpdateProgressBar(512, 2048);
  Step(2);
  ASSERT_TRUE(renderer->Screenshot(std::string(MORVEL_TEST_OUTPUT_DIR) + "/app-loading-download.png"));
  EXPECT_EQ(status->statusObject->text(), "25.0% of 2.00MB");
  // The bar's row: the lower half's row with the most of the accent colour (the icon is above).
  int row = -1, best = 0;
  for (int y = 0; y < kH / 2; ++y) {
    int n = 0;
    for (int x = 0; x < kW; x += 4) n += Distance(renderer->ReadPixel(x, y), app::MorvelColors::Green) <= 8;
    if (n > best) {
      best = n;
      row = y;
    }
  }
  ASSERT_GE(row, 0);
  // Along it: the filled quarter in the accent colour, the rest in the track's.
  int green = 0, track = 0, firstGreen = kW, lastGreen = -1, lastTrack = -1;
  for (int x = 0; x < kW; ++x) {
    engine::Color32 p = renderer->ReadPixel(x, row);
    if (Distance(p, app::MorvelColors::Green) <= 8) {
      ++green;
      firstGreen = std::min(firstGreen, x);
      lastGreen = x;
    } else if (Distance(p, app::Widgets::Background) > 2) {  // the track (dimmed: the bar takes no input)
      ++track;
      lastTrack = x;
    }
  }
  ASSERT_GT(green, 0);
  ASSERT_GT(track, 0);
  EXPECT_NEAR(static_cast<double>(green) / (green + track), 0.25, 0.03);
  EXPECT_LT(lastGreen, lastTrack);  // filled from the left
  EXPECT_LT(firstGreen, kW / 2);
  services->holdMigration->TrySetResult();
  Step(2);
}

}  // namespace
