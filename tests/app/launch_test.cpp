// The launch sequence of the main component: its steps in order, the first frame's loading page,
// the page that follows, and a launch that keeps going when a step fails.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/AppFixture.h"
#include "app/GUICanvas.h"
#include <fstream>

#include "engine/core/Log.h"
#include "engine/localization/Localization.h"

namespace {

using app::ApplicationState;
using app::MainScript;
using app_test::AppFixture;
namespace fs = std::filesystem;

// Runs the main component's launch against fake services that log each call by name, then checks
// that log, the page on screen and the application state. Tests prepare the profile, the services
// and the online probe before the first frame is stepped, since the launch moves on as frames
// pass. A held migration or a held probe answer stops the launch midway so that the state in
// between can be seen. Tests that loop over cases tear the fixture down and set it up again for a
// fresh log and scene. Durations are counted in frames, 60 to a second.
class LaunchTest : public AppFixture {};

TEST_F(LaunchTest, StepsRunInLaunchOrderOnDesktopAndPhone) {
  // The phone list is the desktop list plus three calls: the permission request, the portrait
  // setting and the mouse simulation for touches. The whole log is compared, so an extra, repeated
  // or reordered call fails as well.
  struct Case {
    const char* name;
    bool phone;
    std::vector<std::string> expected;
  } cases[] = {
      {"desktop",
       false,
       {"LoadSettings", "InitializeDatabases", "SetEyeTextureResolutionScale", "SendUIEvent:AppLaunch",
        "RegisterDeepLinks", "CreateStorageFolders", "probe", "InitSoundService", "SetRunInBackground",
        "SetConnectionLimit", "EnableXR:off", "MigrateDataIfNeededAsync", "DecompressAssetsIfNeededAsync",
        "TryLoadStoredDevice", "TryAutoLoginAsync:100", "probe", "StartDataSynchronization"}},
      {"phone",
       true,
       {"LoadSettings", "InitializeDatabases", "SetEyeTextureResolutionScale", "SendUIEvent:AppLaunch",
        "RequestPermissions", "RegisterDeepLinks", "SetPortraitWithAutoRotation", "CreateStorageFolders", "probe",
        "InitSoundService", "SetRunInBackground", "SetSimulateMouseWithTouches", "SetConnectionLimit", "EnableXR:off",
        "MigrateDataIfNeededAsync", "DecompressAssetsIfNeededAsync", "TryLoadStoredDevice", "TryAutoLoginAsync:100",
        "probe", "StartDataSynchronization"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already set the fixture up once; renewing it keeps the desktop's calls out
    // of the phone's log.
    TearDown();
    SetUp();
    if (c.phone) {
      UsePhoneProfile();
    }
    Build();
    // Set on both devices, though only the phone is expected to ask for it.
    main()->NeededPermissions = {"android.permission.RECORD_AUDIO"};
    ASSERT_TRUE(StepUntil([&] { return main()->AppLoaded; }, 10));
    EXPECT_EQ(services->calls, c.expected);
  }
}

TEST_F(LaunchTest, StartRegistersTheComponentAndSetsLoading) {
  Build();
  // Building the component isn't enough to register it: until the first frame the state is still
  // the group one and the shared pointer is empty.
  EXPECT_EQ(MainScript::State(), ApplicationState::Group);
  EXPECT_EQ(app::Config::mainScript.get(), nullptr);
  // Keeps the launch waiting, so that one frame cannot carry it past the loading state checked
  // below.
  services->holdMigration.emplace();
  Step();
  EXPECT_EQ(app::Config::mainScript.get(), main());
  ASSERT_NE(main()->DeviceManager, nullptr);
  EXPECT_EQ(MainScript::State(), ApplicationState::Loading);
  EXPECT_NE(app::Config::settings(), nullptr);
}

TEST_F(LaunchTest, FirstFrameShowsLoadingUntilTheLaunchLeadsToTheLandingPage) {
  services->holdMigration.emplace();
  Build();
  Step();
  EXPECT_NE(Page("Loading Page"), nullptr);
  EXPECT_TRUE(main()->appLoading);
  EXPECT_FALSE(main()->AppLoaded);
  // The launch waits for the migration; frames go on meanwhile and the loading page stays.
  Step(30);
  EXPECT_NE(Page("Loading Page"), nullptr);
  EXPECT_EQ(Page("Landing Page"), nullptr);

  // With the migration released, a single frame is enough to finish the remaining steps and swap
  // the pages.
  services->holdMigration->TrySetResult();
  Step();
  EXPECT_TRUE(main()->AppLoaded);
  EXPECT_EQ(Page("Loading Page"), nullptr);
  EXPECT_NE(Page("Landing Page"), nullptr);
  EXPECT_EQ(MainScript::State(), ApplicationState::Landing);
  // The initialisation runs once.
  Step(5);
  EXPECT_EQ(std::count(services->calls.begin(), services->calls.end(), "MigrateDataIfNeededAsync"), 1);
}

TEST_F(LaunchTest, AFailingStepIsReportedAndTheLaunchStillReachesAPage) {
  // One step early in the launch, one that is awaited, and the sign-in near the end.
  for (const char* step : {"CreateStorageFolders", "MigrateDataIfNeededAsync", "TryAutoLoginAsync:100"}) {
    SCOPED_TRACE(step);
    TearDown();
    SetUp();
    // Must match the logged name exactly, including the ":100" of the sign-in.
    services->failingStep = step;
    // Capturing starts before the component is built, so messages from the whole launch are
    // caught.
    engine::Log::Capture log;
    Build();
    ASSERT_TRUE(StepUntil([&] { return main()->AppLoaded; }, 10));
    Step();
    EXPECT_TRUE(log.Contains(std::string("step failed: ") + step));
    // The steps after the failed one still ran.
    EXPECT_NE(std::find(services->calls.begin(), services->calls.end(), "StartDataSynchronization"),
              services->calls.end());
    EXPECT_NE(Page("Landing Page"), nullptr);
    EXPECT_EQ(Page("Loading Page"), nullptr);
  }
}

TEST_F(LaunchTest, ClassroomHostLeadsToTheLoginPage) {
  Build();
  // The real automatic sign-in on a classroom host shows the login page.
  services->signIn = [] { (void)identity::AuthenticationHelper::TryAutoLoginAsync(true, false, false); };
  // Building has already loaded the settings, so the host is changed on top of them, but still
  // before the first frame starts the sign-in.
  app::Config::UpdateSettings([](app::PlayerSettings& s) { s.set_Host("https://192.168.1.20:8080/"); });
  ASSERT_TRUE(StepUntil([&] { return main()->AppLoaded; }, 10));
  Step();
  EXPECT_NE(Page("Login Page"), nullptr);
  EXPECT_EQ(MainScript::State(), ApplicationState::Login);
}

TEST_F(LaunchTest, StoredLocaleIsSelectedAtCreation) {
  // Two locales are provided, so that selecting French is a real choice and not the only one
  // available.
  const auto folder = tmp / "localization";
  fs::create_directories(folder);
  std::ofstream(folder / "en.json") << R"({"Main UI": {"Close": "Close"}})";
  std::ofstream(folder / "fr.json") << R"({"Main UI": {"Close": "Fermer"}})";
  // The locales must be known before the component is built, because no frame is stepped here: the
  // stored code is applied during the build itself.
  engine::Localization::Initialize(folder);
  struct FrenchServices : app_test::FakeLaunchServices {
    app::PlayerSettings LoadSettings() override {
      auto s = app::PlayerSettings::Defaults();
      s.LocaleCode = "fr";
      return s;
    }
  };
  auto french = std::make_shared<FrenchServices>();
  services = french;
  Build();
  ASSERT_NE(engine::Localization::SelectedLocale(), nullptr);
  EXPECT_EQ(engine::Localization::SelectedLocale()->code, "fr");
  // The selected locale is static state and would otherwise carry over into later tests.
  engine::Localization::Reset();
}

TEST_F(LaunchTest, DesktopVrLoadsItsDeviceOrShowsTheErrorFor15Seconds) {
  for (bool loads : {true, false}) {
    SCOPED_TRACE(loads ? "device loads" : "no device");
    TearDown();
    SetUp();
    auto vr = std::make_unique<app_test::TestDesktopProfile>(true);
    // Taken before the profile is moved away. The move hands over ownership without relocating the
    // object, so the pointer stays valid.
    auto* controls = &vr->controls;
    SetProfile(std::move(vr), controls);
    services->xrLoadSucceeds = loads;
    Build();
    Step();
    // Being the last call in the log shows that the launch is now waiting for the device.
    EXPECT_EQ(services->calls.back(), "LoadXRDevice:OpenVR");
    EXPECT_FALSE(main()->AppLoaded);
    // 500 ms later the device is checked and the launch goes on.
    ASSERT_TRUE(StepUntil([&] { return main()->AppLoaded; }, 40));
    // The launch completes either way; a missing device only raises the error flag.
    EXPECT_EQ(main()->displayVrError, !loads);
    if (loads) {
      EXPECT_NE(std::find(services->calls.begin(), services->calls.end(), "EnableXR:on"), services->calls.end());
    } else {
      // Brackets the 15 seconds: after 14 the error is still up, and after 16 it is gone.
      Step(14 * 60);
      EXPECT_TRUE(main()->displayVrError);
      Step(2 * 60);
      EXPECT_FALSE(main()->displayVrError);
    }
  }
}

TEST_F(LaunchTest, OnlineCheckRunsEvery30SecondsAndWhenFocusComesBack) {
  Launch();
  auto probes = [&] { return std::count(services->calls.begin(), services->calls.end(), "probe"); };
  // The launch makes probes of its own, so the later counts are taken relative to this one.
  const auto atStart = probes();
  EXPECT_GE(atStart, 1);
  // No probe after 29 seconds and exactly one more after 31, which places the timer's tick in
  // between.
  Step(29 * 60);
  EXPECT_EQ(probes(), atStart);
  Step(2 * 60);
  EXPECT_EQ(probes(), atStart + 1);
  // Losing and regaining focus adds one probe together, not two, and it is made at once, without a
  // frame in between.
  engine->SetFocus(false);
  engine->SetFocus(true);
  EXPECT_EQ(probes(), atStart + 2);
}

// The stored device and the automatic sign-in act on the online state: they wait for the first
// check's answer, however late it comes, and then see it.
TEST_F(LaunchTest, TheDeviceAndTheSignInWaitForTheFirstOnlineAnswer) {
  engine::TaskCompletionSource<bool> answer;
  bool first = true;
  // The first probe gets a task that stays pending until the test answers it; later ones are
  // answered at once, so only the first can hold up the launch.
  probe = [&]() -> engine::Task<bool> {
    if (!first) return engine::Task<bool>::FromResult(true);
    first = false;
    return answer.GetTask();
  };
  std::vector<std::string> seenOnline;
  // Notes the online state at the very moment of each call. The sign-in is matched by its
  // beginning, because its logged name carries an argument.
  services->onCall = [&](const std::string& call) {
    if (call == "TryLoadStoredDevice" || call.rfind("TryAutoLoginAsync", 0) == 0)
      seenOnline.push_back(call + (main()->IsOnline() ? ":online" : ":offline"));
  };
  Build();
  // Two seconds of frames without an answer: a launch that gave up waiting after a short while
  // would show here.
  Step(120);
  EXPECT_TRUE(seenOnline.empty()) << "acted before the first answer";
  EXPECT_FALSE(main()->AppLoaded);
  answer.TrySetResult(true);
  ASSERT_TRUE(StepUntil([&] { return main()->AppLoaded; }, 10));
  // Checks both the order of the two calls and that each saw the answer.
  EXPECT_EQ(seenOnline, (std::vector<std::string>{"TryLoadStoredDevice:online", "TryAutoLoginAsync:100:online"}));
}

}  // namespace
