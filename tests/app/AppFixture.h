#pragma once
// The application's scene on a headless engine, with a temporary data folder and a launch whose
// calls into the other subsystems are recorded by a fake.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/LaunchServices.h"
#include "app/MainScene.h"
#include "app/MainScript.h"
#include "common/Config.h"
#include "content/db/Databases.h"
#include "content/migration/DecompressAssetsFiles.h"
#include "content/storage/SecurePreferenceStore.h"
#include "content/storage/StorageHelper.h"
#include "devices/DeviceSettings.h"
#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "identity/AuthenticationHelper.h"
#include "support/TestEngine.h"
#include "telemetry/ErrorManager.h"
#include "telemetry/TelemetryClient.h"

namespace app_test {

namespace fs = std::filesystem;

inline fs::path MakeTempDir(const std::string& tag) {
  static int counter = 0;
  fs::path dir = fs::temp_directory_path() /
                 ("morvel-app-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Back input and its confidence, set by the test.
class FakeControls : public devices::BaseControls {
 public:
  bool backDown = false;
  devices::BackPressConfidence confidence = devices::BackPressConfidence::Low;
  // One press: reported by the next query only.
  void PressBack() { backDown = true; }
  bool GetBackButtonDown(bool) override {
    bool pressed = backDown;
    backDown = false;
    return pressed;
  }
  devices::BackPressConfidence GetBackButtonConfidence() override { return confidence; }
};

// A desktop whose back input the test drives; vr makes it a desktop in VR mode.
class TestDesktopProfile : public devices::WindowsDeviceSettings {
 public:
  explicit TestDesktopProfile(bool vr = false) : devices::WindowsDeviceSettings("Test") { set_IsVR(vr); }
  devices::IControls& Controls() override { return controls; }
  FakeControls controls;
};

class TestPhoneProfile : public devices::MobileDeviceSettings {
 public:
  TestPhoneProfile() : devices::MobileDeviceSettings("Test") {}
  devices::IControls& Controls() override { return controls; }
  FakeControls controls;
};

// Records every launch call by name, in order. Asynchronous steps complete at once unless a test
// holds them.
class FakeLaunchServices : public app::LaunchServices {
 public:
  std::vector<std::string> calls;
  std::function<void(const std::string&)> onCall;
  // When set, the migration step waits for this task.
  std::optional<engine::TaskCompletionSource<void>> holdMigration;
  // Thrown by the named step.
  std::string failingStep;
  bool signInResult = false;
  // What the automatic sign-in does before answering (default: a clean sign-out, as without a
  // stored sign-in).
  std::function<void()> signIn = [] { identity::AuthenticationHelper::Logout(true, std::nullopt); };
  std::string loadedXRDevice;
  bool xrLoadSucceeds = false;

  void Record(const std::string& call) {
    calls.push_back(call);
    if (onCall) onCall(call);
    if (!failingStep.empty() && call == failingStep) throw std::runtime_error("step failed: " + call);
  }

  app::PlayerSettings LoadSettings() override {
    Record("LoadSettings");
    return app::PlayerSettings::Defaults();
  }
  void InitializeDatabases() override { Record("InitializeDatabases"); }
  void SetEyeTextureResolutionScale(float) override { Record("SetEyeTextureResolutionScale"); }
  void SendUIEvent(telemetry::InsightsManager::UIEventType t) override {
    Record(std::string("SendUIEvent:") + telemetry::InsightsManager::Name(t));
  }
  void RequestPermissions(const std::vector<std::string>&) override { Record("RequestPermissions"); }
  void RegisterDeepLinks() override { Record("RegisterDeepLinks"); }
  void SetPortraitWithAutoRotation() override { Record("SetPortraitWithAutoRotation"); }
  void ApplyScreenOrientation(app::ApplicationState) override {}
  void CreateStorageFolders() override { Record("CreateStorageFolders"); }
  void InitSoundService() override { Record("InitSoundService"); }
  void SetRunInBackground(bool) override { Record("SetRunInBackground"); }
  void SetSimulateMouseWithTouches(bool) override { Record("SetSimulateMouseWithTouches"); }
  void SetConnectionLimit(int) override { Record("SetConnectionLimit"); }
  void EnableXR(bool on) override { Record(on ? "EnableXR:on" : "EnableXR:off"); }
  std::string LoadedXRDeviceName() override { return loadedXRDevice; }
  void LoadXRDevice(const std::string& name) override {
    Record("LoadXRDevice:" + name);
    if (xrLoadSucceeds) loadedXRDevice = name;
  }
  engine::Task<void> MigrateDataIfNeededAsync() override {
    Record("MigrateDataIfNeededAsync");
    if (holdMigration) return holdMigration->GetTask();
    return engine::Task<void>::CompletedTask();
  }
  engine::Task<void> DecompressAssetsIfNeededAsync() override {
    Record("DecompressAssetsIfNeededAsync");
    return engine::Task<void>::CompletedTask();
  }
  engine::Task<void> TryLoadStoredDevice(identity::DeviceManager&) override {
    Record("TryLoadStoredDevice");
    return engine::Task<void>::CompletedTask();
  }
  engine::Task<bool> TryAutoLoginAsync(bool useRefreshToken, bool returnToLanding, bool logBackAfterCode) override {
    Record(std::string("TryAutoLoginAsync:") + (useRefreshToken ? "1" : "0") + (returnToLanding ? "1" : "0") +
           (logBackAfterCode ? "1" : "0"));
    if (signIn) signIn();
    return engine::Task<bool>::FromResult(signInResult);
  }
  void StartDataSynchronization() override { Record("StartDataSynchronization"); }
  void UnregisterDeepLinks() override {}
};

class AppFixture : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    tmp = MakeTempDir("shell");
    ::setenv("XDG_DATA_HOME", tmp.c_str(), 1);
    content::StorageHelper::ResetForTests();
    content::SecurePreferenceStore::Reset();
    content::Databases::Reset();
    content::DecompressAssetsFiles::Reset();
    app::Config::Reset();
    app::MainScript::ResetStatics();
    telemetry::TelemetryClient::Reset();
    auto p = std::make_unique<TestDesktopProfile>();
    profile = p.get();
    devices::DeviceSettings::SetCurrentForTests(std::move(p));
    services = std::make_shared<FakeLaunchServices>();
  }

  void TearDown() override {
    TestEngine::TearDown();
    app::Config::Reset();
    app::MainScript::ResetStatics();
    devices::DeviceSettings::ResetCurrent();
    telemetry::TelemetryClient::Reset();
    telemetry::ErrorManager::Reset();
    content::SecurePreferenceStore::Reset();
    content::Databases::Reset();
    std::error_code ec;
    fs::remove_all(tmp, ec);
  }

  // Builds the scene; the online probe answers `online` and records its call.
  void Build(bool online = false) {
    probeAnswer = online;
    app::MainSceneOptions options;
    options.services = services;
    options.probe = [this]() -> engine::Task<bool> {
      services->calls.push_back("probe");
      if (probe) return probe();
      return engine::Task<bool>::FromResult(probeAnswer);
    };
    scene = app::MainScene::Build(options);
  }
  // Builds the scene and runs the launch to its end.
  void Launch(bool online = false) {
    Build(online);
    ASSERT_TRUE(StepUntil([&] { return main()->AppLoaded; }, 10));
    Step();
  }

  app::MainScript* main() { return scene.mainScript.get(); }
  engine::SceneObject* Page(const std::string& tag) { return engine->scene().FindWithTag(tag); }
  void SetProfile(std::unique_ptr<devices::DeviceSettings> p, FakeControls* c) {
    controlsOverride = c;
    devices::DeviceSettings::SetCurrentForTests(std::move(p));
  }
  FakeControls& controls() { return controlsOverride ? *controlsOverride : profile->controls; }
  // A phone's profile in place of the desktop's, with its own controls.
  void UsePhoneProfile() {
    auto phone = std::make_unique<TestPhoneProfile>();
    FakeControls* c = &phone->controls;
    SetProfile(std::move(phone), c);
  }

  fs::path tmp;
  TestDesktopProfile* profile = nullptr;
  FakeControls* controlsOverride = nullptr;
  std::shared_ptr<FakeLaunchServices> services;
  app::MainScene scene;
  bool probeAnswer = false;
  // Answers the online checks instead of probeAnswer when set.
  app::ConnectionStateMessageBus::Probe probe;
};

}  // namespace app_test
