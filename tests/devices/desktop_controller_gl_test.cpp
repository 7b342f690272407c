// The mouse as the right controller on a flat desktop, in the real window, offscreen: a stored
// experience launched through the main component, the desktop profile's own controls, SDL mouse
// and key events pushed as the window system sends them. The rig's magnet pointer hovers and
// clicks what lies under the cursor, grips with the left button and lets go when the stand-in
// ends; the right button is the grip and the arrow keys the thumbstick; the view holds still.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/AppFixture.h"
#include "common/Config.h"
#include "content/storage/MediaHelper.h"
#include "content/storage/StorageHelper.h"
#include "devices/CameraScript.h"
#include "devices/DesktopController.h"
#include "devices/DeviceHelper.h"
#include "devices/VRMagnetScript.h"
#include "engine/json/Json.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Screen.h"
#include "engine/render/gl/GlRenderer.h"
#include "engine/xr/XR.h"
#include "engine/xr/desktop/DesktopBackend.h"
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

// A grabbable box the pointer finds through the collider of its child.
class GripRecorder : public engine::Component, public player::IGrabbable {
 public:
  bool CanBeGrabbed() const override { return grabbable; }
  void Grab(engine::Transform* controller) override {
    ++grabs;
    by = controller;
  }
  void Ungrab(bool force) override {
    ++ungrabs;
    forced = force;
  }
  bool grabbable = true;
  int grabs = 0, ungrabs = 0;
  bool forced = false;
  engine::Transform* by = nullptr;
};

class DesktopControllerGl : public testing_support::OffscreenGlFixture<app_test::AppFixture> {
 protected:
  DesktopControllerGl() : OffscreenGlFixture(kW, kH, 0, true) {}
  void SetUp() override {
    OffscreenGlFixture::SetUp();
    // The desktop profile with its real controls: they read the XR layer's right hand.
    SetProfile(std::make_unique<devices::WindowsDeviceSettings>("Test"), nullptr);
  }
  void TearDown() override {
    devices::DesktopControllerStandIn::Force(false);
    OffscreenGlFixture::TearDown();
    engine::XR::Reset();
  }
  void LaunchStored() {
    Launch();
    auto doc = std::make_shared<model::ExperienceEssentials>(
        engine::json::Read<model::ExperienceEssentials>(testing_support::WithRedBubble(Fixture("stored-pic360.json"))));
    auto write = content::StorageHelper::WriteExperienceDataAsync("exp-stored", "en", doc);
    ASSERT_TRUE(StepUntilReal([&] { return write.IsCompleted(); }));
    testing_support::CompleteStoredMedia("exp-stored", "en", doc, Fixture("sky360.png"));
    main()->LaunchExperience("exp-stored", "en", false);
    player = app::Config::experienceScript.get();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(StepUntilReal([&] { return player->IsRunning() || player->LastError.has_value(); }));
    ASSERT_FALSE(player->LastError.has_value()) << *player->LastError;
    Step(5);
  }
  static void PushMouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
    } else {
      e.button.button = button;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = x;
      e.button.y = y;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  static void PushKey(SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
  }
  // Window coordinates (top-left origin) of a world point.
  std::pair<int, int> OnScreen(const engine::Vector3& world) {
    const engine::Vector3 p =
        main()->CenterCamera()->GetComponent<engine::Camera>()->WorldToScreenPoint(world);
    return {static_cast<int>(p.x), kH - 1 - static_cast<int>(p.y)};
  }
  engine::SceneObject* DoorBubble() {
    for (auto* click : engine::Engine::Get().scene().FindObjectsOfType<player::BubbleClick>())
      if (click->topicScript && click->topicScript->Topic->Id == "door") return click->sceneObject();
    return nullptr;
  }
  devices::VRMagnetControllerScript* Pointer() {
    engine::SceneObject* main = devices::ControllerHelper::GetMainControllerObject();
    return main ? main->GetComponent<devices::VRMagnetControllerScript>() : nullptr;
  }
  player::ExperienceScript* player = nullptr;
};

TEST_F(DesktopControllerGl, TheMousePointsClicksAndHoldsTheViewStill) {
  LaunchStored();
  ASSERT_EQ(player->CurrentWorld, "hall");
  auto* pointer = Pointer();
  ASSERT_NE(pointer, nullptr);
  EXPECT_EQ(pointer->type, devices::VRControllerTypeEnum::OpenVRRight);
  // Playing is not editing: the camera's mouse ray and look stay, the controller is not driven.
  Step(2);
  EXPECT_FALSE(devices::DesktopControllerStandIn::Active());
  EXPECT_FALSE(devices::ControllerHelper::IsControllerDriven());
  EXPECT_FALSE(engine::XR::desktop().controllerSimulation());

  devices::DesktopControllerStandIn::Force(true);
  engine::SceneObject* bubble = DoorBubble();
  ASSERT_NE(bubble, nullptr);
  auto [x, y] = OnScreen(bubble->transform().position());
  PushMouse(SDL_MOUSEMOTION, x, y);
  Step(3);
  EXPECT_TRUE(devices::DesktopControllerStandIn::Active());
  EXPECT_TRUE(devices::ControllerHelper::IsControllerDriven());
  // The ray through the cursor meets the bubble; its line is drawn and ends on it.
  ASSERT_TRUE(pointer->CurrentHit);
  EXPECT_TRUE(pointer->CurrentHit.get() == bubble || pointer->CurrentHit->transform().IsChildOf(&bubble->transform()));
  EXPECT_LT((pointer->RaycastHitPoint - bubble->transform().position()).magnitude(), 0.6f);
  ASSERT_TRUE(pointer->line);
  EXPECT_TRUE(pointer->line->enabled());
  ASSERT_TRUE(renderer->Screenshot(fs::path(MORVEL_TEST_OUTPUT_DIR) / "devices-desktop-controller-aim.png"));
  auto* cameraScript = main()->CenterCamera()->GetComponent<devices::CameraScript>();
  EXPECT_FALSE(cameraScript->CurrentMouseHit);

  // A drag does not turn the view while the mouse is the controller.
  auto* eye = main()->CenterCamera();
  const engine::Vector3 forward = eye->transform().forward();
  PushMouse(SDL_MOUSEBUTTONDOWN, 320, 40);
  Step();
  PushMouse(SDL_MOUSEMOTION, 420, 40);
  Step();
  PushMouse(SDL_MOUSEBUTTONUP, 420, 40);
  Step(2);
  EXPECT_LT((eye->transform().forward() - forward).magnitude(), 1e-4f);

  // The left button on the bubble is the trigger: the pointer clicks the door, once.
  PushMouse(SDL_MOUSEMOTION, x, y);
  Step(3);
  PushMouse(SDL_MOUSEBUTTONDOWN, x, y);
  Step();
  PushMouse(SDL_MOUSEBUTTONUP, x, y);
  Step();
  EXPECT_FALSE(cameraScript->CurrentHit);
  EXPECT_TRUE(StepUntilReal([&] { return player->CurrentWorld == "void"; }, 10));
}

TEST_F(DesktopControllerGl, TheLeftButtonGripsAHandlerOnTheHitsParentAndTheEndLetsGo) {
  LaunchStored();
  devices::DesktopControllerStandIn::Force(true);
  // A grabbable whose collider sits on a child, 2 m ahead of the eye.
  auto* eye = main()->CenterCamera();
  auto* holder = engine::SceneObject::Create("Holder");
  holder->transform().set_position(eye->transform().position() + eye->transform().forward() * 2.0f);
  auto* recorder = holder->AddComponent<GripRecorder>();
  auto* part = engine::SceneObject::Create("Part", &holder->transform());
  part->transform().set_localPosition({0, 0, 0});
  part->AddComponent<engine::BoxCollider>()->size = {0.4f, 0.4f, 0.4f};
  auto [x, y] = OnScreen(holder->transform().position());
  PushMouse(SDL_MOUSEMOTION, x, y);
  Step(3);
  auto* pointer = Pointer();
  ASSERT_NE(pointer, nullptr);
  ASSERT_EQ(pointer->CurrentHit.get(), part);
  // A handler that refuses is not gripped.
  recorder->grabbable = false;
  PushMouse(SDL_MOUSEBUTTONDOWN, x, y);
  Step();
  PushMouse(SDL_MOUSEBUTTONUP, x, y);
  Step(2);
  EXPECT_EQ(recorder->grabs, 0);
  recorder->grabbable = true;
  PushMouse(SDL_MOUSEBUTTONDOWN, x, y);
  Step(2);
  EXPECT_EQ(recorder->grabs, 1);
  EXPECT_EQ(recorder->by, &pointer->transform());
  EXPECT_EQ(pointer->GrabbedHit.get(), part);
  // The stand-in ends (editing stops) with the button still held: the grip is let go with force.
  devices::DesktopControllerStandIn::Force(false);
  Step(2);
  EXPECT_FALSE(devices::DesktopControllerStandIn::Active());
  EXPECT_EQ(recorder->ungrabs, 1);
  EXPECT_TRUE(recorder->forced);
  EXPECT_FALSE(pointer->GrabbedHit);
  EXPECT_FALSE(pointer->gripTriggered);
  PushMouse(SDL_MOUSEBUTTONUP, x, y);
  Step();
}

TEST_F(DesktopControllerGl, RightButtonIsTheGripAndArrowKeysTheThumbstickWithItsTouch) {
  LaunchStored();
  devices::DesktopControllerStandIn::Force(true);
  Step(2);
  auto* pointer = Pointer();
  ASSERT_NE(pointer, nullptr);
  devices::IControls& controls = devices::DeviceSettings::Current().Controls();
  const auto type = pointer->type;
  PushMouse(SDL_MOUSEBUTTONDOWN, 300, 200, SDL_BUTTON_RIGHT);
  Step();
  EXPECT_TRUE(controls.GetHandGripDown(type, true));
  EXPECT_FALSE(controls.GetInputDown(type, true));
  Step();
  EXPECT_FALSE(controls.GetHandGripDown(type, true));
  PushMouse(SDL_MOUSEBUTTONUP, 300, 200, SDL_BUTTON_RIGHT);
  Step();
  EXPECT_TRUE(controls.GetHandGripUp(type, true));

  EXPECT_EQ(controls.GetTouchpadPosition(type, true), engine::Vector2(0, 0));
  PushKey(SDLK_UP, true);
  Step();
  EXPECT_TRUE(controls.GetTouchpadDown(type, true));
  EXPECT_EQ(controls.GetTouchpadPosition(type, true), engine::Vector2(0, 1));
  PushKey(SDLK_LEFT, true);
  Step();
  EXPECT_FALSE(controls.GetTouchpadDown(type, true));
  EXPECT_EQ(controls.GetTouchpadPosition(type, true), engine::Vector2(-1, 1));
  PushKey(SDLK_UP, false);
  PushKey(SDLK_LEFT, false);
  Step();
  EXPECT_TRUE(controls.GetTouchpadUp(type, true));
  EXPECT_EQ(controls.GetTouchpadPosition(type, true), engine::Vector2(0, 0));
}

}  // namespace
