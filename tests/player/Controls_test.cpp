// The in-experience controls and the floor circle of stars.
#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/ui/Image.h"
#include "player/PlayerFixture.h"
#include "player/controls/ExperienceButtons.h"

using namespace player_test;

namespace {

// Exercises the star circle and the menu controls against a launched player. Each test launches a
// document, acts through tag clicks or direct calls on a control, then steps frames and checks the
// player, the host or the recorded events. Durations become frame counts by dividing by kDt.
// Controls built by hand need their references assigned before they are used, and a restart takes
// several frames, so tests wait for the player to run again before checking the new state.
TEST_F(PlayerTest, StarCircleSlotsAndPlacedStars) {
  Launch(LoadFixture("playthrough.json"));
  ASSERT_EQ(circle->starAmount, 4);  // the starable tags of the reachable worlds
  // Asserted rather than expected, because the loop below indexes four containers and would read
  // past a shorter list.
  ASSERT_EQ(circle->containers.size(), 4u);
  // The slots share the full turn evenly: 360 / 4 = 90 degrees, so slot 0 sits at 0 and slot 3 at
  // 270.
  for (int i = 0; i < 4; ++i)
    EXPECT_NEAR(circle->containers[static_cast<size_t>(i)]->transform().eulerAngles().y, 90.0f * static_cast<float>(i), 0.01f);
  Click("info-a");
  EXPECT_EQ(exp->WonStar, 1);
  EXPECT_EQ(circle->starsObtained, 0);  // still flying
  // The player's count rises with the click, but the circle's rises only once the star has landed,
  // which 1.2 s of frames covers.
  Step(static_cast<int>(1.2f / kDt));
  EXPECT_EQ(circle->starsObtained, 1);
  // The object's name tells a filled slot from a free one, and filling starts at index 0.
  EXPECT_EQ(circle->containers[0]->sceneObject()->name, "GainedStar");
  EXPECT_EQ(circle->containers[1]->sceneObject()->name, "StarContainer");
  // A restart clears and rebuilds the circle.
  exp->Restart();
  ASSERT_TRUE(StepUntil([&] { return exp->IsRunning(); }, 200));
  Step(2);
  EXPECT_EQ(circle->starsObtained, 0);
  EXPECT_EQ(circle->starAmount, 4);
}

TEST_F(PlayerTest, HiddenFloorMakesNoSlots) {
  auto doc = LoadFixture("playthrough.json");
  // Must be set before Launch, since the circle already has its final slot count when Launch
  // returns.
  doc->Experience->HideFloor = true;
  Launch(doc);
  EXPECT_EQ(circle->starAmount, 0);
  Click("info-a");
  Step(static_cast<int>(1.2f / kDt));
  EXPECT_EQ(exp->WonStar, 1);  // the star still counts
  EXPECT_EQ(circle->starsObtained, 0);
}

TEST_F(PlayerTest, ExitAndRestartButtonsRaiseBusRequests) {
  Launch(LoadFixture("playthrough.json"));
  // The exit button only raises a request on the bus; this subscriber carries it out through the
  // host. It is kept in a local for the whole test because a scoped subscription ends with its
  // variable.
  engine::ScopedSubscription exit = bus->OnExitExperience.Subscribe([&] {
    auto t = host.ExitExperienceAsync();
    (void)t;
  });
  auto* buttons = engine::SceneObject::Create("Menu");
  auto* restart = buttons->AddComponent<player::RestartButtonScript>();
  auto* leave = buttons->AddComponent<player::ExitButtonScript>();
  restart->_experienceControlMessageBus = leave->_experienceControlMessageBus = bus;
  // Wins a star first, so that the zero after the restart proves a reset and not a counter that
  // never moved.
  Click("info-a");
  restart->OnSelectEntered();
  ASSERT_TRUE(StepUntil([&] { return exp->IsRunning(); }, 200));
  EXPECT_EQ(exp->WonStar, 0);
  leave->OnSelectEntered();
  EXPECT_EQ(host.exits, 1);
  EXPECT_EQ(exp->State(), nullptr);
}

TEST_F(PlayerTest, RestartBubbleNeedsTwoPressesWithinThreeSeconds) {
  Launch(LoadFixture("playthrough.json"));
  auto* bubbleObject = engine::SceneObject::Create("RestartBubble");
  auto* logo = engine::SceneObject::Create("Logo", &bubbleObject->transform());
  auto* text = engine::SceneObject::Create("Text", &bubbleObject->transform());
  auto* bubble = bubbleObject->AddComponent<player::MenuButtonScript>();
  bubble->Logo = logo;
  bubble->Text = text;
  bubble->Player = exp;
  // Gives the new component a frame to settle into its resting look, with the text hidden; the
  // revert further down has to return to it.
  Step();
  EXPECT_FALSE(text->activeSelf());
  // Copied by value, because the restart replaces the player's id and the two are compared at the
  // end.
  std::string launch = *exp->CurrentLaunchId;
  bubble->Trigger();
  EXPECT_TRUE(text->activeSelf());
  EXPECT_FALSE(logo->activeSelf());
  Step(static_cast<int>(3.2f / kDt));  // the first press reverts
  EXPECT_FALSE(bubble->ActionRequested);
  EXPECT_TRUE(logo->activeSelf());
  bubble->Trigger();  // a new first press, not a confirmation
  EXPECT_TRUE(exp->IsRunning());
  // Sixty frames later the window opened by the last press is still open, so the next press
  // confirms.
  Step(60);
  bubble->Trigger();
  EXPECT_FALSE(exp->IsRunning());  // restarting
  ASSERT_TRUE(StepUntil([&] { return exp->IsRunning(); }, 200));
  EXPECT_NE(*exp->CurrentLaunchId, launch);
  // Three presses in all: the first two each opened a window and count as tries, the third counts
  // only as the restart.
  EXPECT_EQ(rec.Count("TryRestartClick"), 2);
  EXPECT_EQ(rec.Count("RestartClick"), 1);
}

TEST_F(PlayerTest, MenuButtonOpensClosesAndTimesOut) {
  Launch(LoadFixture("playthrough.json"));
  auto* camera = engine::SceneObject::Create("Camera");
  camera->tag = "MainCamera";
  camera->AddComponent<engine::Camera>();
  auto* menuObject = engine::SceneObject::Create("MenuButton");
  // Two units along +z, in front of the unrotated camera at the origin; the half turn later puts
  // the button behind it.
  menuObject->transform().set_localPosition({0, 0, 2});
  auto* menu = menuObject->AddComponent<player::OpenMenuButtonScript>();
  auto* image = menuObject->AddComponent<engine::Image>();
  auto* collider = menuObject->AddComponent<engine::BoxCollider>();
  auto* restartObject = engine::SceneObject::Create("Restart", &menuObject->transform());
  auto* exitObject = engine::SceneObject::Create("Exit", &menuObject->transform());
  menu->_restartButton = restartObject->AddComponent<player::RestartButtonScript>();
  menu->_exitButton = exitObject->AddComponent<player::ExitButtonScript>();
  menu->_image = image;
  menu->_collider = collider;
  // Starts from a known closed state, so the checks after the select show what opening changed.
  menu->CloseMenu();
  EXPECT_FLOAT_EQ(image->color().a, 0.6f);
  EXPECT_FALSE(exitObject->activeSelf());
  menu->OnSelectEntered();
  EXPECT_TRUE(exitObject->activeSelf());
  EXPECT_TRUE(restartObject->activeSelf());
  // Ten times the closed width of 0.15, checked again after the menu closes.
  EXPECT_FLOAT_EQ(collider->size.x, 1.5f);
  EXPECT_FLOAT_EQ(image->color().a, 1.0f);
  // Kept open while in view; closes by itself 2 s after the camera looks away.
  Step(static_cast<int>(3.0f / kDt));
  EXPECT_TRUE(menu->isMenuOpen());
  camera->transform().set_localRotation(engine::Quaternion::Euler(0, 180, 0));
  // The two waits straddle the limit: still open at 1.8 s, closed by 1.8 + 0.4 = 2.2 s.
  Step(static_cast<int>(1.8f / kDt));
  EXPECT_TRUE(menu->isMenuOpen());
  Step(static_cast<int>(0.4f / kDt));
  EXPECT_FALSE(menu->isMenuOpen());
  EXPECT_FLOAT_EQ(collider->size.x, 0.15f);
  // A second select closes it; disabling closes it.
  menu->OnSelectEntered();
  menu->OnSelectEntered();
  EXPECT_FALSE(menu->isMenuOpen());
  // Opened once more, so that the closed state below can only come from disabling the object.
  menu->OnSelectEntered();
  menuObject->SetActive(false);
  EXPECT_FALSE(menu->isMenuOpen());
}

}  // namespace
