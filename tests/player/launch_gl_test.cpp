// The real application scene with the GL renderer offscreen: a stored experience in a temporary
// data folder, launched through the main component, shows its first world (the 360 picture and
// the tag bubbles). The frame is saved under build/test-output/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/AppFixture.h"
#include "app/Config.h"
#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "engine/physics/BoxCollider.h"
#include "engine/ui/Button.h"
#include "content/storage/MediaHelper.h"
#include "content/storage/StorageHelper.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/platform/SdlWindow.h"
#include "model/DocumentJson.h"
#include "player/ExperienceScript.h"
#include "player/WorldScript.h"
#include "player/tags/TopicScript.h"
#include "support/OffscreenGl.h"

namespace {

constexpr int kW = 640, kH = 360;
namespace fs = std::filesystem;

::testing::AssertionResult Near(engine::Color32 a, int r, int g, int b, int tolerance = 12) {
  int d = std::max({std::abs(a.r - r), std::abs(a.g - g), std::abs(a.b - b)});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << a << " expected " << r << "," << g << "," << b;
}

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(MORVEL_SOURCE_DIR) + "/tests/fixtures/experiences/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class StoredLaunchGl : public testing_support::OffscreenGlFixture<app_test::AppFixture> {
 protected:
  StoredLaunchGl() : OffscreenGlFixture(kW, kH, 0, true) {}
  // Stores the document and its sky picture as a finished download leaves them.
  void StoreExperience() {
    auto doc = std::make_shared<model::ExperienceEssentials>(
        engine::json::Read<model::ExperienceEssentials>(Fixture("stored-pic360.json")));
    auto write = content::StorageHelper::WriteExperienceDataAsync("exp-stored", "en", doc);
    ASSERT_TRUE(StepUntilReal([&] { return write.IsCompleted(); }));
    std::string sky = content::MediaHelper::GetLocalPath("exp-stored", "en", model::ResourceType::Pic360, "sky360", false);
    std::ofstream(sky, std::ios::binary) << Fixture("sky360.png");
  }
  engine::Color32 At(float x, float y) {
    return renderer->ReadPixel(static_cast<int>(x * kW), static_cast<int>(y * kH));
  }
};

TEST_F(StoredLaunchGl, LaunchShowsTheFirstWorld) {
  Launch();
  StoreExperience();
  main()->LaunchExperience("exp-stored", "en", false);
  auto* player = app::Config::experienceScript.get();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(StepUntilReal([&] { return player->IsRunning() || player->LastError.has_value(); }));
  ASSERT_FALSE(player->LastError.has_value()) << *player->LastError;
  EXPECT_TRUE(app::MainScript::InExperience());
  EXPECT_TRUE(app::Config::InExperience());
  Step(5);
  EXPECT_EQ(player->CurrentWorld, "hall");
  ASSERT_NE(player->FindWorld("hall")->SkyTexture, nullptr);
  ASSERT_TRUE(renderer->Screenshot(fs::path(MORVEL_TEST_OUTPUT_DIR) / "player-stored-launch.png"));
  // The bubble straight ahead and the one to the left, the picture's upper half above them; each
  // icon shows the default set's teal badge beside its dark glyph.
  EXPECT_TRUE(Near(At(0.5f - 5.0f / kW, 0.5f), 20, 219, 191));
  EXPECT_TRUE(Near(At(0.317f - 8.0f / kW, 0.5f), 20, 219, 191));
  EXPECT_TRUE(Near(At(0.1f, 0.9f), 32, 80, 160));
  EXPECT_TRUE(Near(At(0.1f, 0.1f), 32, 160, 120));

  // Leaving goes back to the shell and frees the worlds.
  auto exit = main()->ExitExperienceAsync();
  Step(3);
  EXPECT_FALSE(app::MainScript::InExperience());
  EXPECT_TRUE(player->WorldScripts.empty());
}

TEST_F(StoredLaunchGl, PopUpDuringTheExperienceIsVisibleAndAnswered) {
  Launch();
  StoreExperience();
  main()->LaunchExperience("exp-stored", "en", false);
  auto* player = app::Config::experienceScript.get();
  ASSERT_TRUE(StepUntilReal([&] { return player->IsRunning() || player->LastError.has_value(); }));
  Step(3);
  bool answered = false;
  app::Popup* popup = app::PopUpManager::CreatePopup("Continue?", "A question asked during the play.", false);
  popup->set_YesText("Yes");
  popup->set_NoText("No");
  popup->set_YesAction([&] { answered = true; });
  Step(2);
  // Under the centre camera, not under the hidden page canvas; its collider sized after a frame.
  bool underCamera = false;
  for (auto* t = popup->transform().parent(); t; t = t->parent())
    underCamera |= t->sceneObject() == main()->CenterCamera();
  EXPECT_TRUE(underCamera);
  EXPECT_TRUE(popup->sceneObject()->activeInHierarchy());
  auto* collider = popup->GetComponent<engine::BoxCollider>();
  ASSERT_NE(collider, nullptr);
  EXPECT_GT(collider->size.x, 0.0f);
  ASSERT_TRUE(renderer->Screenshot(fs::path(MORVEL_TEST_OUTPUT_DIR) / "player-popup-in-experience.png"));
  // The panel covers the red bubble in the middle; the sky stays around it.
  const engine::Color32 middle = At(0.5f, 0.5f);
  EXPECT_LT(middle.r, 120);
  EXPECT_TRUE(Near(At(0.1f, 0.9f), 32, 80, 160));
  popup->popupYesButton->Press();
  Step(3);
  EXPECT_TRUE(answered);
  EXPECT_FALSE(app::PopUpManager::IsAPopUpActive());
  EXPECT_TRUE(player->IsRunning());
}

}  // namespace
