// Application states, their pages and the back navigation of every state.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/AppFixture.h"
#include "app/GUICanvas.h"
#include "content/storage/SPrefs.h"
#include "identity/DeviceManager.h"
#include "player/ExperienceControlMessageBus.h"

namespace {

using app::ApplicationState;
using app::MainScript;

class NavigationTest : public app_test::AppFixture {
 protected:
  // Back through the device's back input, acted on by the next frame.
  void PressBack() {
    controls().PressBack();
    Step();
  }
};

TEST_F(NavigationTest, SettingAStateShowsItsPageAtTheNextFrame) {
  Launch();
  ASSERT_EQ(MainScript::State(), ApplicationState::Landing);
  MainScript::set_State(ApplicationState::Settings);
  EXPECT_TRUE(MainScript::ShouldChangeState);
  EXPECT_EQ(Page("Settings Page"), nullptr);
  Step();
  EXPECT_FALSE(MainScript::ShouldChangeState);
  EXPECT_NE(Page("Settings Page"), nullptr);
  EXPECT_EQ(Page("Landing Page"), nullptr);
  // The same state again changes nothing.
  MainScript::set_State(ApplicationState::Settings);
  EXPECT_FALSE(MainScript::ShouldChangeState);
}

TEST_F(NavigationTest, PagesReplaceEachOtherOnTheCanvas) {
  Launch();
  struct Case {
    ApplicationState state;
    const char* tag;
  } cases[] = {
      {ApplicationState::Settings, "Settings Page"},
      {ApplicationState::Loading, "Loading Page"},
      {ApplicationState::DeviceRegister, "DeviceRegistration"},
      {ApplicationState::Login, "Login Page"},
      {ApplicationState::Samples, "Home Page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    MainScript::set_State(c.state);
    Step();
    ASSERT_NE(Page(c.tag), nullptr);
    EXPECT_EQ(Page(c.tag)->transform().parent(), main()->GUICanvasContent());
    // Exactly one page is shown.
    int pages = 0;
    for (auto* child : main()->GUICanvasContent()->children())
      if (!child->sceneObject()->destroyRequested()) ++pages;
    EXPECT_EQ(pages, 1);
  }
  // Other objects under the page content stay when pages go.
  auto* keep = engine::SceneObject::Create("Decoration", main()->GUICanvasContent());
  main()->RemoveGUI();
  Step();
  EXPECT_FALSE(main()->GUIOn);
  EXPECT_FALSE(main()->GUICanvas->activeSelf());
  EXPECT_TRUE(engine::Handle<engine::SceneObject>(keep));
}

TEST_F(NavigationTest, BackActsAsTheStateTableSays) {
  Launch();
  struct Case {
    ApplicationState from;
    ApplicationState to;  // the state right after the back navigation
    const char* page;     // the page shown afterwards, or null for no new page
  } cases[] = {
      {ApplicationState::Group, ApplicationState::Landing, "Landing Page"},
      {ApplicationState::Home, ApplicationState::Group, nullptr},
      {ApplicationState::Experience, ApplicationState::Experience, nullptr},
      {ApplicationState::ExperienceVR, ApplicationState::Experience, nullptr},
      {ApplicationState::Login, ApplicationState::Landing, "Landing Page"},
      {ApplicationState::Samples, ApplicationState::Landing, "Landing Page"},
      {ApplicationState::DownloadQueue, ApplicationState::DownloadQueue, nullptr},
      {ApplicationState::LaunchError, ApplicationState::Landing, nullptr},
      {ApplicationState::Settings, ApplicationState::Landing, "Landing Page"},
      {ApplicationState::Loading, ApplicationState::Loading, nullptr},
      {ApplicationState::Landing, ApplicationState::Landing, nullptr},
      {ApplicationState::DeviceRegister, ApplicationState::Landing, "Landing Page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(app::ToString(c.from));
    main()->RemoveGUI();
    main()->sampleLaunched = c.from == ApplicationState::Samples;
    main()->TryExit = false;
    identity::SPrefs::SetSelectedWorkspace("w1", identity::IdentityType::User);
    Step();
    MainScript::appState = c.from;
    MainScript::ShouldChangeState = false;

    auto back = main()->GoBack();
    EXPECT_TRUE(back.IsCompleted());
    EXPECT_EQ(MainScript::State(), c.to);
    if (c.page) {
      EXPECT_NE(Page(c.page), nullptr);
    } else {
      EXPECT_EQ(Page("Landing Page"), nullptr);
    }

    switch (c.from) {
      case ApplicationState::Home:
        // The stored workspace is forgotten, so the list shows next time.
        EXPECT_FALSE(identity::SPrefs::GetSelectedWorkspace().has_value());
        EXPECT_TRUE(MainScript::ShouldChangeState);
        break;
      case ApplicationState::Samples:
        EXPECT_FALSE(main()->sampleLaunched);
        break;
      case ApplicationState::Experience:
        // The first press of a two-step exit.
        EXPECT_TRUE(main()->TryExit);
        break;
      case ApplicationState::ExperienceVR:
        EXPECT_FALSE(devices::DeviceSettings::Current().IsVR());
        break;
      default:
        break;
    }
    Step(200);
  }
}

TEST_F(NavigationTest, BackInDeviceRegisterWaitsWhileTheDeviceIsInitialised) {
  Launch();
  main()->DeviceManager->isInitializingDevice = true;
  MainScript::set_State(ApplicationState::DeviceRegister);
  Step();
  ASSERT_NE(Page("DeviceRegistration"), nullptr);
  PressBack();
  EXPECT_EQ(MainScript::State(), ApplicationState::DeviceRegister);
  EXPECT_NE(Page("DeviceRegistration"), nullptr);
  main()->DeviceManager->isInitializingDevice = false;
  PressBack();
  EXPECT_EQ(MainScript::State(), ApplicationState::Landing);
}

TEST_F(NavigationTest, TwoStepExitLeavesOnASecondPressWithinTwoSeconds) {
  Launch();
  auto enterExperience = [&] {
    MainScript::set_State(ApplicationState::Experience);
    Step();
    ASSERT_EQ(MainScript::State(), ApplicationState::Experience);
  };

  // A second press 1.5 s after the first leaves.
  enterExperience();
  PressBack();
  EXPECT_TRUE(main()->TryExit);
  Step(90);
  EXPECT_TRUE(main()->TryExit);
  EXPECT_EQ(MainScript::State(), ApplicationState::Experience);
  PressBack();
  EXPECT_FALSE(main()->TryExit);
  EXPECT_EQ(MainScript::State(), main()->MainApplicationState);

  // After 2 s the first press is forgotten: the next press asks again.
  enterExperience();
  PressBack();
  Step(125);
  EXPECT_FALSE(main()->TryExit);
  PressBack();
  EXPECT_TRUE(main()->TryExit);
  EXPECT_EQ(MainScript::State(), ApplicationState::Experience);
  Step(125);

  // A press the device is sure of leaves at once.
  controls().confidence = devices::BackPressConfidence::High;
  PressBack();
  EXPECT_EQ(MainScript::State(), main()->MainApplicationState);
}

TEST_F(NavigationTest, BackIsIgnoredWhileTheInterfaceIsDisabled) {
  Launch();
  MainScript::set_State(ApplicationState::Settings);
  Step();
  main()->set_IsUIEnabled(false);
  PressBack();
  EXPECT_EQ(MainScript::State(), ApplicationState::Settings);
  main()->set_IsUIEnabled(true);
  PressBack();
  EXPECT_EQ(MainScript::State(), ApplicationState::Landing);
}

TEST_F(NavigationTest, MainStateCarriesItsErrorMessageToTheLandingPage) {
  Launch();
  MainScript::set_State(ApplicationState::Settings);
  Step();
  main()->ShowMainState(std::string("Session expired"));
  auto* canvas = scene.guiCanvas->GetComponent<app::GUICanvas>();
  EXPECT_EQ(canvas->ErrorMessage(), std::optional<std::string>("Session expired"));
  EXPECT_EQ(MainScript::State(), ApplicationState::Landing);
  EXPECT_NE(Page("Landing Page"), nullptr);
}

TEST_F(NavigationTest, ExitRequestOfTheControlBusLeavesTheExperience) {
  Launch();
  MainScript::set_State(ApplicationState::Experience);
  Step();
  scene.experienceControl->ExitExperience();
  EXPECT_EQ(MainScript::State(), main()->MainApplicationState);
}

// The VR switch during a flat play on the desktop.
class VRSwitchTest : public NavigationTest {
 protected:
  bool Called(const std::string& call) const {
    return std::find(services->calls.begin(), services->calls.end(), call) != services->calls.end();
  }
  // A flat play with the VR button shown; then the button's action, run until it settles.
  void EnterVRDuringAFlatPlay(bool headsetLoads) {
    Launch();
    services->xrLoadSucceeds = headsetLoads;
    MainScript::appState = ApplicationState::Experience;
    MainScript::ShouldChangeState = false;
    ASSERT_TRUE(main()->VRButton);
    main()->VRButton->SetActive(true);
    services->calls.clear();
    main()->EnterVR();
    ASSERT_TRUE(StepUntil([&] { return MainScript::State() == ApplicationState::ExperienceVR || main()->displayVrError; }, 600));
  }
};

// With a headset that loads: ExperienceVR, the desktop's VR mode on, the button hidden; back
// leaves VR for the flat play (the device unloaded, VR mode off, the button back).
TEST_F(VRSwitchTest, EnterVRTakesTheFlatPlayIntoTheHeadsetAndBackLeavesIt) {
  EnterVRDuringAFlatPlay(true);
  auto& profile = devices::DeviceSettings::Current();
  EXPECT_EQ(MainScript::State(), ApplicationState::ExperienceVR);
  EXPECT_TRUE(profile.IsVR());
  EXPECT_FALSE(main()->VRButton->activeSelf());
  EXPECT_TRUE(Called("LoadXRDevice:OpenVR"));
  EXPECT_TRUE(Called("EnableXR:on"));

  services->calls.clear();
  auto back = main()->GoBack();
  EXPECT_TRUE(back.IsCompleted());
  EXPECT_EQ(MainScript::State(), ApplicationState::Experience);
  Step(3);
  EXPECT_FALSE(profile.IsVR());
  EXPECT_TRUE(main()->VRButton->activeSelf());
  EXPECT_TRUE(Called("LoadXRDevice:"));
  EXPECT_TRUE(Called("EnableXR:off"));
}

// Leaving the play while in the headset: the pages come back in the flat view they were made for.
TEST_F(VRSwitchTest, LeavingThePlayInTheHeadsetReturnsToTheFlatView) {
  EnterVRDuringAFlatPlay(true);
  ASSERT_EQ(MainScript::State(), ApplicationState::ExperienceVR);
  main()->sampleLaunched = true;
  services->calls.clear();
  auto exit = main()->ExitExperienceAsync();
  ASSERT_TRUE(StepUntil([&] { return exit.IsCompleted(); }, 60));
  Step(3);
  EXPECT_EQ(MainScript::State(), ApplicationState::Samples);
  EXPECT_FALSE(devices::DeviceSettings::Current().IsVR());
  EXPECT_TRUE(Called("EnableXR:off"));
  EXPECT_TRUE(Called("LoadXRDevice:"));
  EXPECT_FALSE(main()->VRButton->activeSelf());
}

// A headset that does not load: the flat play stays, "No VR device found" for 2 s.
TEST_F(VRSwitchTest, EnterVRWithoutAHeadsetKeepsTheFlatPlayWithTheMessage) {
  EnterVRDuringAFlatPlay(false);
  Step(5);
  EXPECT_TRUE(main()->displayVrError);
  EXPECT_EQ(MainScript::State(), ApplicationState::Experience);
  EXPECT_FALSE(devices::DeviceSettings::Current().IsVR());
  EXPECT_FALSE(Called("EnableXR:on"));
  EXPECT_TRUE(StepUntil([&] { return !main()->displayVrError; }, 600)) << "the message stays";
}

TEST_F(NavigationTest, NextReachableWorldWrapsAndVisitsEachWorldOnce) {
  const std::vector<std::string> worlds = {"a", "b", "c", "d"};
  struct Case {
    const char* current;
    std::vector<std::string> reachable;
    int expected;
  } cases[] = {
      {"b", {"a", "b", "c", "d"}, 2}, {"d", {"a"}, 0}, {"zz", {"a", "b"}, 0},
      {"b", {"b"}, 1},                {"a", {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current);
    auto reachable = [&](const std::string& id) {
      return std::find(c.reachable.begin(), c.reachable.end(), id) != c.reachable.end();
    };
    EXPECT_EQ(MainScript::NextReachableWorldIndex(worlds, c.current, reachable), c.expected);
  }
  EXPECT_EQ(MainScript::NextReachableWorldIndex({}, "a", [](const std::string&) { return true; }), -1);
}

}  // namespace
