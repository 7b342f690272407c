// Device detection (first match wins) and the answers of each profile, over simulated headsets
// loaded in the XR layer and the platforms of phones and desktops.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "devices/DeviceSettings.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/xr/XR.h"
#include "engine/xr/simulated/SimulatedHeadset.h"
#include "telemetry/ErrorManager.h"

namespace {

using devices::DeviceEnvironment;
using devices::DeviceSettings;
using Kit = DeviceSettings::VRSupportKitEnum;

// Tests share process-wide state: the XR layer, the input and the current device settings. Both
// SetUp and TearDown reset it, so a headset or profile left by one test cannot decide what the
// next one detects.
class DeviceProfilesTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::XR::Reset(); DeviceSettings::ResetCurrent(); }
  void TearDown() override {
    engine::XR::Reset();
    engine::Input::Reset();
    DeviceSettings::ResetCurrent();
  }

  // Registers a factory under one fixed name, loads it and polls once, so that the model and the
  // connected controllers can be read straight away. The headset is handed to the XR layer, which
  // owns it; the returned pointer is only borrowed and must not be used after XR::Reset.
  engine::SimulatedHeadset* Load(const std::string& model) {
    // The model is captured by copy because the factory is kept by the XR layer and may outlive
    // the reference parameter.
    engine::XR::RegisterDevice("Sim", [model] { return std::make_unique<engine::SimulatedHeadset>(model); });
    engine::XR::LoadDeviceByName("Sim");
    engine::XR::Poll();
    return engine::XR::loaded<engine::SimulatedHeadset>();
  }

  // The environment of a headset running model on Android, with the XR layer's own answers.
  DeviceEnvironment Headset(const std::string& xrModel, const std::string& systemModel) {
    // An empty xrModel loads nothing and takes the answers of whatever headset is loaded already.
    // The volume key test relies on this: it loads the Quest itself and keeps the pointer to
    // change its volume.
    if (!xrModel.empty()) Load(xrModel);
    DeviceEnvironment env;
    env.platform = "Android";
    env.deviceModel = systemModel;
    env.xrDeviceModel = engine::XR::deviceModel();
    env.xrLoadedDeviceName = engine::XR::loadedDeviceName();
    return env;
  }
};

// Leaves the XR fields and the rig flags at their defaults; a case that needs them sets them on
// the returned copy.
DeviceEnvironment Platform(const std::string& platform, const std::string& model = "PC") {
  DeviceEnvironment env;
  env.platform = platform;
  env.deviceModel = model;
  env.deviceName = "host";
  return env;
}

// The rows below fill this aggregate by position, so the field order is part of their meaning. A
// bool inserted or moved here would shift the neighbouring bools of every row and still compile;
// change the rows together with the struct.
struct Expected {
  const char* controls;  // the controls class
  bool isVR, sixDof, handMode, editorInVR;
  const char* buildType;
  int controllers;
  // One number is compared with both the file and the video download limits.
  int parallel;
  Kit kit;
  bool askPermissions;
  float touchSpeed, uiZ;
  bool mobile, backButton, standalone, windows;
  std::optional<std::string> xrName;
  bool handTracking, tooltip, hiddenExtension, enterVR, gaze;
};

// Both class names, the profile here and the controls in Expected, are searched for as substrings
// of the runtime type name.
struct ProfileCase {
  const char* name;
  std::string xrModel;  // a simulated headset to load, or none
  DeviceEnvironment env;
  const char* profile;
  Expected e;
};

const Expected kMac{"BaseControls", false, false, false, false, "Mac Standalone", 1, 4, Kit::Oculus, false, 0.1f, 6,
                    false, false, true, false, std::nullopt, false, true, false, false, false};
// Shares the Mac row's single controller, four parallel downloads and offsets. It differs in its
// controls, build type, the editor in VR, IsWindows, the XR device name, the hidden file extension
// and the button to enter VR.
const Expected kWin{"OculusQuestControls", false, false, false, true, "Windows Standalone", 1, 4, Kit::Oculus, false,
                    0.1f, 6, false, false, true, true, "OpenVR", false, true, true, true, false};
// The only row with six degrees of freedom, hand mode and hand tracking. Its two controllers come
// from the simulated headset, as do the counts of the other headset rows.
const Expected kQuest{"OculusQuestControls", true, true, true, true, "Oculus Quest", 2, 2, Kit::Oculus, false, 0.1f, 6,
                      false, false, false, false, std::nullopt, true, true, true, false, true};
// The simulated Go has its remote in the right hand only.
const Expected kGo{"OculusGoControls", true, false, false, true, "Oculus Go", 1, 2, Kit::Oculus, false, 0.1f, 6,
                   false, false, false, false, std::nullopt, false, true, true, false, true};
const Expected kPico{"PicoControls", true, false, false, true, "Pico", 1, 2, Kit::Pico, false, 0.1f, 6.5f,
                     false, false, false, false, std::nullopt, false, true, true, false, true};
const Expected kWave{"WaveControls", true, false, false, true, "Wave", 2, 2, Kit::Wave, false, 0.1f, 6.8f,
                     false, false, false, false, std::nullopt, false, true, true, false, true};
const Expected kAndroid{"MobileControls", false, false, false, false, "Device", 0, 2, Kit::Oculus, true, 0.2f, 6,
                        true, true, false, false, "cardboard", false, false, true, true, false};
// Starts from a copy of the Android row, so a change there carries over to iOS; only the hidden
// file extension differs.
Expected Ios() {
  Expected e = kAndroid;
  e.hiddenExtension = false;
  return e;
}

TEST_F(DeviceProfilesTest, EachDeviceGetsItsProfileAndAnswers) {
  DeviceEnvironment pico = Platform("Android", "Pico Neo 3");
  // The rig flag describes the scene, not the device, so Platform cannot set it. The mock row
  // below leaves it unset and still expects the Wave profile.
  pico.sceneHasPicoRig = true;
  DeviceEnvironment wave = Platform("Android", "Vive Focus Plus");
  wave.sceneHasWaveRig = true;
  const std::vector<ProfileCase> cases = {
      {"Mac", "", Platform("OSXPlayer"), "MacDeviceSettings", kMac},
      {"Mac editor", "", Platform("OSXEditor"), "MacDeviceSettings", kMac},
      {"Windows", "", Platform("WindowsPlayer"), "WindowsDeviceSettings", kWin},
      {"Linux desktop", "", Platform("LinuxPlayer"), "WindowsDeviceSettings", kWin},
      // A headset plugged into a desktop still runs the desktop profile.
      {"Windows with headset", "Oculus Rift S", Platform("WindowsPlayer"), "WindowsDeviceSettings", kWin},
      {"Quest", "Oculus Quest", Platform("Android", "Quest"), "OculusQuestDeviceSettings", kQuest},
      {"Go", "Oculus Go", Platform("Android", "Oculus Go"), "OculusGoDeviceSettings", kGo},
      {"Mi VR", "Oculus Go", Platform("Android", "Xiaomi MI vr Standalone"), "OculusGoDeviceSettings", kGo},
      {"Pico", "Pico Neo 3", pico, "PicoDeviceSettings", kPico},
      {"Wave", "Vive Focus Plus", wave, "WaveDeviceSettings", kWave},
      {"Wave test mock", "VR Test Mock", Platform("Android", "Mock"), "WaveDeviceSettings", kWave},
      {"Android", "", Platform("Android", "Pixel 7"), "AndroidDeviceSettings", kAndroid},
      {"iOS", "", Platform("IPhonePlayer", "iPhone14,2"), "IosDeviceSettings", Ios()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a row that loads no headset would run with the previous row's one: the Android
    // phone, which expects 0 controllers, comes right after the Wave mock.
    engine::XR::Reset();
    DeviceEnvironment env = c.env;
    // The rows were built before any headset was loaded, so the XR answers have to be copied into
    // the environment here, before detection reads it.
    if (!c.xrModel.empty()) {
      ASSERT_NE(Load(c.xrModel), nullptr);
      env.xrDeviceModel = engine::XR::deviceModel();
      env.xrLoadedDeviceName = engine::XR::loadedDeviceName();
      engine::XR::Poll();
    }
    auto p = DeviceSettings::GetDeviceSettings(env);
    ASSERT_NE(p, nullptr);
    // Dereferencing gives the dynamic type. The text of a type name is up to the compiler and may
    // carry a namespace or mangling, hence a search instead of an equality.
    EXPECT_NE(std::string(typeid(*p).name()).find(c.profile), std::string::npos) << typeid(*p).name();
    EXPECT_NE(std::string(typeid(p->Controls()).name()).find(c.e.controls), std::string::npos)
        << typeid(p->Controls()).name();
    const Expected& e = c.e;
    EXPECT_EQ(p->Platform(), env.platform);
    EXPECT_EQ(p->DeviceModel(), env.deviceModel);
    EXPECT_EQ(p->IsVR(), e.isVR);
    EXPECT_EQ(p->Supports6Dof(), e.sixDof);
    EXPECT_EQ(p->SupportsHandMode(), e.handMode);
    EXPECT_EQ(p->SupportsEditorInVR(), e.editorInVR);
    EXPECT_EQ(p->BuildType(), e.buildType);
    EXPECT_EQ(p->NumberControllers(), e.controllers);
    EXPECT_EQ(p->ParallelDownloadFiles(), e.parallel);
    EXPECT_EQ(p->ParallelDownloadVideos(), e.parallel);
    EXPECT_EQ(p->VRSupportKit(), e.kit);
    EXPECT_EQ(p->ShouldAskPermissions(), e.askPermissions);
    EXPECT_FLOAT_EQ(p->TouchSpeed(), e.touchSpeed);
    EXPECT_FLOAT_EQ(p->UiZOffset(), e.uiZ);
    EXPECT_EQ(p->IsMobile(), e.mobile);
    EXPECT_EQ(p->DisplayBackButton(), e.backButton);
    EXPECT_EQ(p->IsStandalone(), e.standalone);
    EXPECT_EQ(p->IsWindows(), e.windows);
    EXPECT_EQ(p->XRDeviceName(), e.xrName);
    EXPECT_EQ(p->SupportsHandTracking(), e.handTracking);
    EXPECT_EQ(p->ShowTooltip(), e.tooltip);
    EXPECT_EQ(p->UseHiddenFileExtenstion(), e.hiddenExtension);
    EXPECT_EQ(p->DisplayEnterVRButton(), e.enterVR);
    EXPECT_EQ(p->SupportAdvancedGazeInteraction(), e.gaze);
    // These two answers are the same for every profile, so they have no field in Expected.
    EXPECT_FALSE(p->IsMobileVR());
    EXPECT_TRUE(p->HasAccessToMicrophone());
    // Touch is asserted for phones only; the other rows leave the answer open.
    if (e.mobile) {
      EXPECT_TRUE(p->TouchSupported());
    }
  }
}

TEST_F(DeviceProfilesTest, QuestModelStringsMatchInAnyCaseAndAsPrefix) {
  struct Case {
    const char* xrModel;
    const char* system;
    bool quest;
  };
  const std::vector<Case> cases = {
      {"Oculus Quest", "", true},
      {"OCULUS QUEST", "", true},
      // Later Quest models report a longer string; they are Quests, not Go remotes.
      {"Oculus Quest 2", "", true},
      {"Oculus Quest Pro", "", true},
      {"Oculus Ques", "", false},
      {"Quest", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xrModel);
    // The system model is the same in each row, so only the XR model decides. "Oculus Ques" is one
    // letter short and "Quest" lacks the first word, so both end at the Go profile. No headset is
    // loaded; the string goes straight into the environment.
    DeviceEnvironment env = Platform("Android", "Oculus");
    env.xrDeviceModel = c.xrModel;
    auto p = DeviceSettings::GetDeviceSettings(env);
    EXPECT_EQ(p->BuildType(), c.quest ? "Oculus Quest" : "Oculus Go");
  }
  // The loaded XR device's name alone also tells an Oculus runtime.
  DeviceEnvironment env = Platform("Android", "Unknown");
  env.xrLoadedDeviceName = "oculus display";
  EXPECT_EQ(DeviceSettings::GetDeviceSettings(env)->BuildType(), "Oculus Go");
}

TEST_F(DeviceProfilesTest, UnsupportedDeviceIsReportedOnceAndThrowsEachTime) {
  // Capturing has to start before the first call, since the report is expected in that call alone.
  engine::Log::Capture log;
  for (int i = 0; i < 3; ++i) {
    try {
      DeviceSettings::GetDeviceSettings(Platform("WebGLPlayer"));
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Unknwon device");
    }
  }
  size_t reports = 0;
  for (const auto& line : log.lines())
    if (line.text.find("Unsupported application platform WebGLPlayer") != std::string::npos) ++reports;
  EXPECT_EQ(reports, 1u);
  // The mobile chooser throws std::invalid_argument, which is a logic_error: a handler for the
  // runtime_error above would not catch it.
  EXPECT_THROW(devices::MobileDeviceSettings::GetMobileDeviceSettings(Platform("WebGLPlayer")), std::invalid_argument);
}

TEST_F(DeviceProfilesTest, ControllerCountsFollowTheConnectedControllers) {
  auto* go = Load("Oculus Go");
  ASSERT_NE(go, nullptr);
  auto p = DeviceSettings::GetDeviceSettings(Platform("Android", "Oculus Go"));
  struct Step {
    bool left, right;
    int count;
  };
  // The same profile object is asked after each change, so the count has to be read live and not
  // fixed at detection. Each row sets both hands because the connections carry over from the row
  // before.
  for (const Step& s : std::vector<Step>{{false, true, 1}, {false, false, 0}, {true, false, 1}}) {
    go->SetConnected(engine::XRNode::RightHand, s.right);
    go->SetConnected(engine::XRNode::LeftHand, s.left);
    engine::XR::Poll();
    EXPECT_EQ(p->NumberControllers(), s.count) << s.left << s.right;
  }
  engine::XR::Reset();
  auto* wave = Load("Vive Focus Plus");
  DeviceEnvironment env = Platform("Android");
  // The rig flag is enough to select Wave here: the system model is still the default and the XR
  // answers are not copied in.
  env.sceneHasWaveRig = true;
  auto w = DeviceSettings::GetDeviceSettings(env);
  EXPECT_EQ(w->NumberControllers(), 2);
  wave->SetConnected(engine::XRNode::LeftHand, false);
  engine::XR::Poll();
  EXPECT_EQ(w->NumberControllers(), 1);
}

TEST_F(DeviceProfilesTest, VolumeKeysSwitchOncePerLevelChangeAndAnExperienceStartIsNoPress) {
  engine::Engine engine;
  auto* quest = Load("Oculus Quest");
  ASSERT_NE(quest, nullptr);
  auto p = DeviceSettings::GetDeviceSettings(Headset("", "Quest"));
  ASSERT_EQ(p->BuildType(), "Oculus Quest");
  // One frame in which the main loop asks, at the given level.
  auto frame = [&](float v) {
    // The level is set before the step, so the frame runs with it, and the profile is asked
    // exactly once per frame. Extra or missing asks would change what counts as the previous
    // level.
    quest->SetVolume(v);
    engine.Step(1.0f / 60);
    return p->ShouldSwitchScene();
  };
  // The experience starts at level 0.5: its first frame does not switch.
  EXPECT_FALSE(frame(0.5f));
  EXPECT_TRUE(frame(0.6f));   // volume up
  EXPECT_FALSE(frame(0.6f));  // unchanged
  EXPECT_TRUE(frame(0.5f));   // volume down
  // Dropping from 0.5 to 0 is a change too, but muting does not count as a press; rising from 0 to
  // 0.1 in the next frame does.
  EXPECT_FALSE(frame(0.0f));  // muted
  EXPECT_TRUE(frame(0.1f));
  // Back in the menus (nobody asks), the level changes; the next experience starts without a jump.
  quest->SetVolume(0.8f);
  // Frames pass here without an ask, so 0.8 becomes a new starting level. Asked in consecutive
  // frames, the rise from 0.1 to 0.8 would count as volume up.
  engine.Step(1.0f / 60);
  engine.Step(1.0f / 60);
  EXPECT_FALSE(frame(0.8f));
  EXPECT_TRUE(frame(0.9f));
}

TEST_F(DeviceProfilesTest, DesktopSwitchesSceneOnTheNKey) {
  auto p = DeviceSettings::GetDeviceSettings(Platform("LinuxPlayer"));
  EXPECT_FALSE(p->ShouldSwitchScene());
  // The desktop profile starts outside VR and follows the setter, while the Go profile below stays
  // in VR whatever it is told.
  p->set_IsVR(true);
  EXPECT_TRUE(p->IsVR());
  auto go = DeviceSettings::GetDeviceSettings(Platform("Android", "Oculus Go"));
  go->set_IsVR(false);
  EXPECT_TRUE(go->IsVR());
}

TEST_F(DeviceProfilesTest, PoolThreadsReadThePreparedProfileAndNeverDetectIt) {
  bool threw = false;
  std::thread([&] {
    // The exception has to be caught inside the thread, as one that leaves a thread function ends
    // the process. The join makes the flag readable afterwards without a lock.
    try {
      DeviceSettings::Current();
    } catch (const std::logic_error&) {
      threw = true;
    }
  }).join();
  EXPECT_TRUE(threw);
  // Must come after the first thread, which needs a state with no profile prepared. From here on,
  // other threads and repeated calls to Prepare get this same object.
  DeviceSettings& prepared = DeviceSettings::Prepare();
  DeviceSettings* seen = nullptr;
  std::thread([&] { seen = &DeviceSettings::Current(); }).join();
  EXPECT_EQ(seen, &prepared);
  EXPECT_EQ(&DeviceSettings::Prepare(), &prepared);
  // Prepare is given no environment, so this answer depends on the machine running the test: it
  // holds on Windows and Linux desktops, which share a profile.
  EXPECT_EQ(prepared.BuildType(), "Windows Standalone");
}

}  // namespace

namespace {

TEST_F(DeviceProfilesTest, HeadsetKitDifferencesAreAnsweredByTheProfile) {
  int oculus = 0, pico = 1, wave = 2;
  DeviceEnvironment picoEnv = Platform("Android");
  picoEnv.sceneHasPicoRig = true;
  DeviceEnvironment waveEnv = Platform("Android");
  waveEnv.sceneHasWaveRig = true;
  struct Case {
    DeviceEnvironment env;
    int* rig;
    // One flag answers for both the event system and the tooltips, which only Pico has of its own.
    bool ownEvents;
  };
  for (const Case& c : std::vector<Case>{{Platform("LinuxPlayer"), &oculus, false},
                                         {Platform("Android", "Oculus Go"), &oculus, false},
                                         {Platform("Android"), &oculus, false},
                                         {picoEnv, &pico, true},
                                         {waveEnv, &wave, false}}) {
    auto p = DeviceSettings::GetDeviceSettings(c.env);
    SCOPED_TRACE(p->BuildType());
    EXPECT_EQ(p->ChooseCameraRig(&oculus, &pico, &wave), c.rig);
    EXPECT_EQ(p->UsesOwnEventSystem(), c.ownEvents);
    EXPECT_EQ(p->UsesPicoTooltips(), c.ownEvents);
  }
}

}  // namespace
