// The learner's controls in the real scene, offscreen: a stored experience launched through the
// main component, mouse and keyboard events pushed into SDL's queue as the window system would
// send them. The menu button opens its restart and exit buttons, the floor's restart bubble
// restarts on a second press, Escape shows the "press back again" notice and a second Escape
// leaves, and a launch that fails shows the launch-error page whose back button leaves.
// Screenshots under build/test-output/.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "app/AppFixture.h"
#include "common/Config.h"
#include "app/InExperienceControls.h"
#include "app/MenuItems.h"
#include "content/storage/MediaHelper.h"
#include "content/storage/StorageHelper.h"
#include "devices/BaseControls.h"
#include "devices/CameraScript.h"
#include "engine/json/Json.h"
#include "engine/render/Camera.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "identity/Error.h"
#include "model/DocumentJson.h"
#include "player/ExperienceScript.h"
#include "player/controls/ExperienceButtons.h"
#include "player/Stars.h"
#include "player/tags/TopicScript.h"
#include "support/OffscreenGl.h"
#include "support/StoredExperience.h"
#include "support/RedBubble.h"
#include "support/SceneSearch.h"

namespace {

constexpr int kW = 640, kH = 360;
namespace fs = std::filesystem;

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(MORVEL_SOURCE_DIR) + "/tests/fixtures/experiences/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The desktop with its own keyboard back input (Escape), as the program runs it.
class KeyboardDesktop : public devices::WindowsDeviceSettings {
 public:
  KeyboardDesktop() : devices::WindowsDeviceSettings("Test") {}
  devices::IControls& Controls() override { return controls; }
  devices::BaseControls controls;
};

class ControlsGl : public testing_support::OffscreenGlFixture<app_test::AppFixture> {
 protected:
  ControlsGl() : OffscreenGlFixture(kW, kH, 0, true) {}

  void StoreTour(const std::string& document) {
    auto doc = std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(document));
    auto write = content::StorageHelper::WriteExperienceDataAsync("exp-stored", "en", doc);
    ASSERT_TRUE(StepUntilReal([&] { return write.IsCompleted(); }));
    std::string sky = content::MediaHelper::GetLocalPath("exp-stored", "en", model::ResourceType::Pic360, "sky360", false);
    std::ofstream(sky, std::ios::binary) << Fixture("sky360.png");
    testing_support::CompleteStoredMedia("exp-stored", "en", doc, Fixture("sky360.png"));
  }
  void LaunchTour(std::function<std::string(std::string)> edit = {}) {
    Launch();
    std::string document = testing_support::WithRedBubble(Fixture("stored-pic360.json"));
    if (edit) document = edit(document);
    StoreTour(document);
    main()->LaunchExperience("exp-stored", "en", false);
    player = app::Config::experienceScript.get();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(StepUntilReal([&] { return player->IsRunning() || player->LastError.has_value(); }));
    ASSERT_FALSE(player->LastError.has_value()) << *player->LastError;
    Step(5);
  }
  // Window coordinates, top-left origin, as SDL reports them.
  static void PushMouse(Uint32 type, int x, int y) {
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
  static void PushKey(SDL_Keycode key) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event e{};
      e.type = type;
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.sym = key;
      e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
      ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
  }
  engine::Camera* camera() { return main()->CenterCamera()->GetComponent<engine::Camera>(); }
  // The window point where a world position shows.
  std::pair<int, int> OnScreen(const engine::Vector3& world) {
    const engine::Vector3 p = camera()->WorldToScreenPoint(world);
    return {static_cast<int>(p.x), kH - 1 - static_cast<int>(p.y)};
  }
  // A press and release on what shows at that world position, one frame apart.
  void ClickAt(const engine::Vector3& world) {
    auto [x, y] = OnScreen(world);
    ASSERT_TRUE(x >= 0 && x < kW && y >= 0 && y < kH) << x << "," << y;
    PushMouse(SDL_MOUSEMOTION, x, y);
    Step();
    PushMouse(SDL_MOUSEBUTTONDOWN, x, y);
    Step();
    PushMouse(SDL_MOUSEBUTTONUP, x, y);
    Step();
  }
  // A drag from the sky near the top of the view, dy pixels down.
  void DragDown(int dy) {
    PushMouse(SDL_MOUSEMOTION, 600, 20);
    Step();
    PushMouse(SDL_MOUSEBUTTONDOWN, 600, 20);
    Step();
    for (int i = 1; i <= 4; ++i) {
      PushMouse(SDL_MOUSEMOTION, 600, 20 + dy * i / 4);
      Step();
    }
    PushMouse(SDL_MOUSEBUTTONUP, 600, 20 + dy);
    Step();
  }
  // Inactive objects included.
  engine::SceneObject* Named(const std::string& name) {
    for (engine::SceneObject* root : engine->scene().RootObjects())
      if (auto* o = testing_support::FindDescendant(root, name)) return o;
    return nullptr;
  }
  void Shot(const std::string& name) {
    ASSERT_TRUE(renderer->Screenshot(fs::path(MORVEL_TEST_OUTPUT_DIR) / name));
  }
  bool LeftTheExperience() {
    return app::MainScript::State() != app::ApplicationState::Experience && !player->IsRunning() &&
           player->State() == nullptr;
  }

  player::ExperienceScript* player = nullptr;
};

TEST_F(ControlsGl, TheMenuOpenerShowsExactlyWhileAnExperiencePlays) {
  Launch();
  engine::SceneObject* menuObject = Named("OpenMenuButton");
  ASSERT_NE(menuObject, nullptr);
  engine::SceneObject* floor = Named("BottomGO");
  ASSERT_NE(floor, nullptr);
  auto* script = floor->GetComponent<app::InExperienceMenuScript>();
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->menuOpener.get(), menuObject);
  // The floor showing before the experience runs (as while it loads) keeps the opener hidden.
  floor->SetActive(true);
  Step(2);
  EXPECT_FALSE(menuObject->activeSelf());
  floor->SetActive(false);
  std::string document = testing_support::WithRedBubble(Fixture("stored-pic360.json"));
  StoreTour(document);
  main()->LaunchExperience("exp-stored", "en", false);
  player = app::Config::experienceScript.get();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(StepUntilReal([&] { return app::Config::InExperience() || player->LastError.has_value(); }));
  ASSERT_TRUE(StepUntilReal([&] { return menuObject->activeInHierarchy(); }));
  // Once play has ended the opener hides, even on a floor shown again.
  auto exit = main()->ExitExperienceAsync();
  ASSERT_TRUE(StepUntilReal([&] { return exit.IsCompleted() && !app::Config::InExperience(); }));
  floor->SetActive(true);
  Step(2);
  EXPECT_FALSE(menuObject->activeSelf());
}

TEST_F(ControlsGl, TheMenuButtonOpensRestartAndExitThatAnswerClicks) {
  LaunchTour();
  engine::SceneObject* menuObject = Named("OpenMenuButton");
  ASSERT_NE(menuObject, nullptr);
  ASSERT_TRUE(menuObject->activeInHierarchy());
  auto* menu = menuObject->GetComponent<player::OpenMenuButtonScript>();
  engine::SceneObject* restart = Named("RestartButton");
  engine::SceneObject* exit = Named("ExitButton");
  ASSERT_TRUE(restart && exit);
  EXPECT_FALSE(restart->activeSelf());
  Shot("controls-menu-closed.png");
  ClickAt(menuObject->transform().position());
  ASSERT_TRUE(menu->isMenuOpen());
  EXPECT_TRUE(restart->activeSelf());
  EXPECT_TRUE(exit->activeSelf());
  Step(2);
  Shot("controls-menu-open.png");
  // The exit button's red shows where the button is.
  {
    auto [x, y] = OnScreen(exit->transform().position());
    const engine::Color32 c = renderer->ReadPixel(x + 35, kH - 1 - y);
    EXPECT_GT(c.r, 150) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_LT(c.g, 120);
  }
  // Restart: a new launch of the same experience.
  const std::string launch = *player->CurrentLaunchId;
  ClickAt(restart->transform().position());
  ASSERT_TRUE(StepUntilReal([&] { return player->IsRunning() && player->CurrentLaunchId != launch; }));
  EXPECT_EQ(player->CurrentWorld, "hall");
  Step(3);
  // Exit: the menu opened again, then its exit button.
  ClickAt(menuObject->transform().position());
  ASSERT_TRUE(menu->isMenuOpen());
  ClickAt(exit->transform().position());
  ASSERT_TRUE(StepUntilReal([&] { return LeftTheExperience(); }));
  Step(2);
  EXPECT_FALSE(menuObject->activeInHierarchy());
}

TEST_F(ControlsGl, TheFloorBubbleRestartsOnASecondPress) {
  LaunchTour();
  engine::SceneObject* bubble = Named("RestartBubble");
  ASSERT_NE(bubble, nullptr);
  ASSERT_TRUE(bubble->activeInHierarchy());
  auto* button = bubble->GetComponent<player::MenuButtonScript>();
  // Look down at the floor.
  DragDown(230);
  Step(2);
  // The eye stays where it stood: the view turned about it.
  EXPECT_LT((main()->CenterCamera()->transform().position() - engine::Vector3(0, 1.6f, 0)).magnitude(), 1e-3f);
  Shot("controls-restart-bubble.png");
  const std::string launch = *player->CurrentLaunchId;
  ClickAt(bubble->transform().position());
  ASSERT_TRUE(button->ActionRequested);
  EXPECT_TRUE(button->Text->activeSelf());
  EXPECT_FALSE(button->Logo->activeSelf());
  EXPECT_EQ(player->CurrentLaunchId, launch);  // a first press only asks
  Step(2);
  Shot("controls-restart-bubble-confirm.png");
  ClickAt(bubble->transform().position());
  ASSERT_TRUE(StepUntilReal([&] { return player->IsRunning() && player->CurrentLaunchId != launch; }));
  EXPECT_FALSE(button->ActionRequested);
  EXPECT_TRUE(button->Logo->activeSelf());
}

TEST_F(ControlsGl, EscapeShowsTheNoticeThenASecondLeaves) {
  auto profile = std::make_unique<KeyboardDesktop>();
  devices::DeviceSettings::SetCurrentForTests(std::move(profile));
  LaunchTour();
  engine::SceneObject* message = Named("ExitMessage");
  ASSERT_NE(message, nullptr);
  EXPECT_FALSE(message->activeSelf());
  // The middle of the notice, below the centre of the view, before and after.
  auto [x, y] = OnScreen(message->transform().position());
  const engine::Color32 before = renderer->ReadPixel(x, kH - 1 - y);
  PushKey(SDLK_ESCAPE);
  Step(3);
  EXPECT_TRUE(message->activeSelf());
  Shot("controls-exit-message.png");
  const engine::Color32 shown = renderer->ReadPixel(x, kH - 1 - y);
  EXPECT_NE(std::tie(before.r, before.g, before.b), std::tie(shown.r, shown.g, shown.b));
  EXPECT_TRUE(player->IsRunning());
  PushKey(SDLK_ESCAPE);
  ASSERT_TRUE(StepUntilReal([&] { return LeftTheExperience(); }));
  EXPECT_FALSE(message->activeSelf());
}

TEST_F(ControlsGl, ACorruptStoredDocumentShowsTheLaunchErrorPageAndItsBackButtonLeaves) {
  Launch();
  // What a damaged file leaves behind: a stored document that is no JSON.
  StoreTour(Fixture("stored-pic360.json"));
  const std::string stored = content::StorageHelper::GetExperienceDataFileName("exp-stored", "en");
  ASSERT_TRUE(fs::exists(stored)) << stored;
  std::ofstream(stored, std::ios::binary | std::ios::trunc) << "{\"experience\": [broken";
  main()->LaunchExperience("exp-stored", "en", false);
  player = app::Config::experienceScript.get();
  ASSERT_TRUE(StepUntilReal([&] { return player->LastError.has_value(); }));
  Step(3);
  EXPECT_EQ(app::MainScript::State(), app::ApplicationState::LaunchError);
  engine::SceneObject* page = Named("LoadError");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->activeInHierarchy());
  EXPECT_EQ(engine->scene().Find("Loading"), nullptr);  // the loading page is gone
  auto* error = testing_support::FindDescendant(page, "Error")->GetComponent<engine::Text>();
  EXPECT_FALSE(error->text().empty());
  Shot("controls-launch-error.png");
  // The back button, as the learner clicks it on the page.
  engine::SceneObject* back = testing_support::FindDescendant(page, "BackButton");
  ASSERT_NE(back, nullptr);
  engine::Vector3 corners[4];
  back->GetComponent<engine::RectTransform>()->GetWorldCorners(corners);
  ClickAt((corners[0] + corners[2]) * 0.5f);
  ASSERT_TRUE(StepUntilReal([&] { return app::MainScript::State() != app::ApplicationState::LaunchError; }));
  Step(3);
  EXPECT_EQ(engine->scene().Find("LoadError"), nullptr);
}

TEST_F(ControlsGl, HoveringAnInvisibleTagRevealsIt) {
  LaunchTour([](std::string document) {
    auto doc = nlohmann::ordered_json::parse(document);
    for (auto& world : doc["experience"]["Worlds"])
      for (auto& topic : world["Topics"])
        if (topic.value("Id", "") == "red") topic["IsInvisible"] = true;
    return doc.dump();
  });
  player::TopicScript* red = nullptr;
  for (auto* click : engine->scene().FindObjectsOfType<player::BubbleClick>())
    if (click->topicScript && click->topicScript->Topic->Id == "red") red = click->topicScript.get();
  ASSERT_NE(red, nullptr);
  auto [x, y] = OnScreen(red->bubble->transform().position());
  auto reddish = [&] {
    // Around the bubble's centre: its red icon.
    for (int dx = -12; dx <= 12; dx += 2)
      for (int dy = -12; dy <= 12; dy += 2) {
        const engine::Color32 c = renderer->ReadPixel(x + dx, kH - 1 - (y + dy));
        if (c.r > 200 && c.g < 120 && c.b < 120) return true;
      }
    return false;
  };
  // Away from the tag it stays hidden.
  PushMouse(SDL_MOUSEMOTION, 20, 20);
  Step(3);
  Shot("controls-invisible-hidden.png");
  EXPECT_FALSE(reddish());
  // The pointer over it reveals it; moving away hides it again (it was never opened).
  PushMouse(SDL_MOUSEMOTION, x, y);
  Step(3);
  Shot("controls-invisible-hovered.png");
  EXPECT_TRUE(reddish());
  PushMouse(SDL_MOUSEMOTION, 20, 20);
  Step(3);
  EXPECT_FALSE(reddish());
}

TEST_F(ControlsGl, ACaptionOfTwoLinesShowsBoth) {
  LaunchTour([](std::string document) {
    auto doc = nlohmann::ordered_json::parse(document);
    for (auto& world : doc["experience"]["Worlds"])
      for (auto& topic : world["Topics"])
        if (topic.value("Id", "") == "door") topic["Caption"] = "TO QUIZ/n(WORLD 2)";
    return doc.dump();
  });
  player::TopicScript* door = nullptr;
  for (auto* click : engine->scene().FindObjectsOfType<player::BubbleClick>())
    if (click->topicScript && click->topicScript->Topic->Id == "door") door = click->topicScript.get();
  ASSERT_NE(door, nullptr);
  Step(3);
  Shot("controls-two-line-caption.png");
  // The caption's text rows under the bubble: two bands of light pixels.
  auto [x, y] = OnScreen(door->bubble->transform().position());
  int bands = 0;
  bool inBand = false;
  for (int row = y + 8; row < std::min(kH, y + 90); ++row) {
    bool light = false;
    for (int col = std::max(0, x - 60); col < std::min(kW, x + 60) && !light; ++col) {
      const engine::Color32 c = renderer->ReadPixel(col, kH - 1 - row);
      light = c.r > 200 && c.g > 200 && c.b > 200;
    }
    if (light && !inBand) ++bands;
    inBand = light;
  }
  EXPECT_GE(bands, 2);
}

TEST_F(ControlsGl, TheStarCircleShowsItsSlotsAndAWonStarLandsInOne) {
  LaunchTour([](std::string document) {
    auto doc = nlohmann::ordered_json::parse(document);
    for (auto& world : doc["experience"]["Worlds"])
      for (auto& topic : world["Topics"])
        if (topic.value("Id", "") != "door") topic["IsStarable"] = true;
    return doc.dump();
  });
  auto* circle = player->StarCircle();
  ASSERT_NE(circle, nullptr);
  ASSERT_EQ(circle->containers.size(), 2u);
  player::TopicScript* red = nullptr;
  for (auto* click : engine->scene().FindObjectsOfType<player::BubbleClick>())
    if (click->topicScript && click->topicScript->Topic->Id == "red") red = click->topicScript.get();
  ASSERT_NE(red, nullptr);
  ClickAt(red->bubble->transform().position());
  ASSERT_TRUE(StepUntilReal([&] { return circle->starsObtained == 1; }));
  DragDown(200);
  Step(2);
  Shot("controls-star-circle.png");
  // Both slots on the floor: the first holds the star, the second its grey placeholder.
  EXPECT_EQ(circle->containers[0]->sceneObject()->name, "GainedStar");
  for (auto& slot : circle->containers) EXPECT_TRUE(slot->sceneObject()->activeInHierarchy());
  // The placed star shows as more than a speck where its slot lies.
  auto [x, y] = OnScreen(circle->containers[0]->transform().TransformPoint({0, 0.001f, 0.15f}));
  const engine::Color32 floor = renderer->ReadPixel(20, 20);
  int star = 0;
  for (int dx = -20; dx <= 20; ++dx)
    for (int dy = -20; dy <= 20; ++dy) {
      const engine::Color32 c = renderer->ReadPixel(x + dx, kH - 1 - (y + dy));
      star += std::abs(c.r - floor.r) + std::abs(c.g - floor.g) + std::abs(c.b - floor.b) > 60;
    }
  EXPECT_GT(star, 40);
}

}  // namespace
