// Desktop look and click in the real window, offscreen: a stored experience launched through the
// main component, mouse events pushed into SDL's queue as the window system would send them.
// A drag turns the view (screenshots before and after under build/test-output/); a click on the
// door tag's bubble takes the player to the next world.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/AppFixture.h"
#include "common/Config.h"
#include "content/storage/MediaHelper.h"
#include "content/storage/StorageHelper.h"
#include "devices/CameraScript.h"
#include "engine/json/Json.h"
#include "engine/platform/SdlWindow.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GlRenderer.h"
#include "model/DocumentJson.h"
#include "player/ExperienceScript.h"
#include "player/tags/TopicScript.h"
#include "support/OffscreenGl.h"
#include "support/RedBubble.h"
#include "support/StoredExperience.h"

namespace {

constexpr int kW = 640, kH = 360;
namespace fs = std::filesystem;

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(MORVEL_SOURCE_DIR) + "/tests/fixtures/experiences/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Reddish(engine::Color32 c) { return c.r > 200 && c.g < 120 && c.b < 120; }

class MouseLookGl : public testing_support::OffscreenGlFixture<app_test::AppFixture> {
 protected:
  MouseLookGl() : OffscreenGlFixture(kW, kH, 0, true) {}
  void LaunchStored() {
    Launch();
    auto doc = std::make_shared<model::ExperienceEssentials>(
        engine::json::Read<model::ExperienceEssentials>(testing_support::WithRedBubble(Fixture("stored-pic360.json"))));
    auto write = content::StorageHelper::WriteExperienceDataAsync("exp-stored", "en", doc);
    ASSERT_TRUE(StepUntilReal([&] { return write.IsCompleted(); }));
    std::string sky = content::MediaHelper::GetLocalPath("exp-stored", "en", model::ResourceType::Pic360, "sky360", false);
    std::ofstream(sky, std::ios::binary) << Fixture("sky360.png");
    testing_support::CompleteStoredMedia("exp-stored", "en", doc, Fixture("sky360.png"));
    main()->LaunchExperience("exp-stored", "en", false);
    player = app::Config::experienceScript.get();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(StepUntilReal([&] { return player->IsRunning() || player->LastError.has_value(); }));
    ASSERT_FALSE(player->LastError.has_value()) << *player->LastError;
    Step(5);
  }
  // Window coordinates, top-left origin, as SDL reports them.
  static void Push(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = x;
      e.button.y = y;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  // Whether a red bubble shows on the middle row between the two fractions of the width.
  bool RedBetween(float from, float to) {
    for (int x = static_cast<int>(from * kW); x <= static_cast<int>(to * kW); ++x)
      if (Reddish(renderer->ReadPixel(x, kH / 2))) return true;
    return false;
  }
  player::ExperienceScript* player = nullptr;
};

TEST_F(MouseLookGl, ADragInTheWindowTurnsTheView) {
  LaunchStored();
  ASSERT_TRUE(renderer->Screenshot(fs::path(MORVEL_TEST_OUTPUT_DIR) / "devices-mouse-look-before.png"));
  EXPECT_TRUE(Reddish(renderer->ReadPixel(kW / 2, kH / 2)));
  // From the sky above the bubbles, 100 px to the right: 3 x 10 = 30 degrees of yaw.
  Push(SDL_MOUSEMOTION, 320, 40);
  Step();
  Push(SDL_MOUSEBUTTONDOWN, 320, 40);
  Step();
  Push(SDL_MOUSEMOTION, 370, 40);
  Step();
  Push(SDL_MOUSEMOTION, 420, 40);
  Step();
  Push(SDL_MOUSEBUTTONUP, 420, 40);
  Step(2);
  ASSERT_TRUE(renderer->Screenshot(fs::path(MORVEL_TEST_OUTPUT_DIR) / "devices-mouse-look-after.png"));
  auto* eye = main()->CenterCamera();
  ASSERT_NE(eye, nullptr);
  // The red bubble that was ahead now sits 30 degrees to the left; the centre shows something else.
  EXPECT_FALSE(Reddish(renderer->ReadPixel(kW / 2, kH / 2)));
  EXPECT_TRUE(RedBetween(0.17f, 0.27f));
  EXPECT_FALSE(RedBetween(0.40f, 0.60f));
  // Moving without the button turns nothing more.
  const engine::Vector3 forward = eye->transform().forward();
  Push(SDL_MOUSEMOTION, 100, 200);
  Step(2);
  EXPECT_LT((eye->transform().forward() - forward).magnitude(), 1e-4f);
}

TEST_F(MouseLookGl, AClickOnTheDoorBubbleChangesTheWorld) {
  LaunchStored();
  ASSERT_EQ(player->CurrentWorld, "hall");
  // Where the door tag's bubble shows.
  engine::SceneObject* bubble = nullptr;
  for (auto* click : engine::Engine::Get().scene().FindObjectsOfType<player::BubbleClick>())
    if (click->topicScript && click->topicScript->Topic->Id == "door") bubble = click->sceneObject();
  ASSERT_NE(bubble, nullptr);
  const engine::Vector3 door = main()->CenterCamera()->GetComponent<engine::Camera>()->WorldToScreenPoint(
      bubble->transform().position());
  const int x = static_cast<int>(door.x), y = kH - 1 - static_cast<int>(door.y);
  Push(SDL_MOUSEMOTION, x, y);
  Step();
  Push(SDL_MOUSEBUTTONDOWN, x, y);
  Step();
  Push(SDL_MOUSEBUTTONUP, x, y);
  Step();
  auto* cameraScript = main()->CenterCamera()->GetComponent<devices::CameraScript>();
  EXPECT_EQ(cameraScript->CurrentHit.get(), bubble);
  EXPECT_TRUE(StepUntilReal([&] { return player->CurrentWorld == "void"; }, 10));
}

}  // namespace
