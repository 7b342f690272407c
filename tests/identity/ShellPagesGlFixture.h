#pragma once
// The real application scene drawn offscreen with the fake web service as its host, for the
// identity pages: real databases and automatic sign-in, the rest of the launch recorded; mouse
// clicks and typing as a user makes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/AppFixture.h"
#include "app/MainScript.h"
#include "content/db/Databases.h"
#include "content/storage/SPrefs.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/platform/SdlWindow.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "identity/AuthenticationHelper.h"
#include "identity/DeviceManager.h"
#include "identity/DeviceMetadata.h"
#include "identity/Identity.h"
#include "identity/SecretStorePreferences.h"
#include "support/FakeWebService.h"
#include "support/OffscreenGl.h"
#include "support/SceneSearch.h"

namespace identity_test {

namespace fs = std::filesystem;
constexpr int kW = 960, kH = 540;

// The launch with real databases and the real automatic sign-in; the rest recorded.
class ShellServices : public app_test::FakeLaunchServices {
 public:
  void InitializeDatabases() override {
    Record("InitializeDatabases");
    content::Databases::InitializeAtStart();
  }
  engine::Task<bool> TryAutoLoginAsync(bool useRefreshToken, bool returnToLanding, bool logBackAfterCode) override {
    Record("TryAutoLoginAsync");
    return identity::AuthenticationHelper::TryAutoLoginAsync(useRefreshToken, returnToLanding, logBackAfterCode);
  }
};

class ShellPagesGl : public testing_support::OffscreenGlFixture<app_test::AppFixture> {
 protected:
  ShellPagesGl() : OffscreenGlFixture(kW, kH, 0, true) {}
  void SetUp() override {
    OffscreenGlFixture::SetUp();
    app::PlayerSettings::SetEndpoints({web.base(), web.base(), "https://shadow.invalid", "https://local.invalid"});
    identity::DeviceMetadata::SetDeviceUniqueIdForTests("gl-device");
    identity::SecretStorePreferences::InstallPersistent();
    services = std::make_shared<ShellServices>();
    web.identity().AddUser({.userName = "ann@example.org", .password = "s3cret!", .id = "u-ann", .displayName = "Ann",
                            .groupRights = R"({"w1":["experiences/read"]})"});
    web.identity().SetWorkspaceList(R"([{"Id":"w1","Name":"Safety training"}])");
    engine::Input::Reset();
  }
  void TearDown() override {
    OffscreenGlFixture::TearDown();
    engine::Input::Reset();
    identity::DeviceMetadata::SetDeviceUniqueIdForTests(std::nullopt);
    app::PlayerSettings::ResetEndpoints();
    content::Databases::Reset();
  }
  fs::path Output(const char* name) { return fs::path(MORVEL_TEST_OUTPUT_DIR) / name; }

  engine::SceneObject* Find(engine::SceneObject* page, const std::string& name) {
    return testing_support::FindDescendant(page, name);
  }
  // A mouse click in the middle of the object, as a user makes it.
  void Click(engine::SceneObject* target) {
    ASSERT_TRUE(target);
    engine::Vector3 corners[4];
    target->GetComponent<engine::RectTransform>()->GetWorldCorners(corners);
    const engine::Vector3 centre = (corners[0] + corners[2]) * 0.5f;
    const engine::Vector3 screen = engine::Camera::main()->WorldToScreenPoint(centre);
    engine::InputFeed::MouseMove({screen.x, screen.y});
    Step();
    engine::InputFeed::MouseButton(0, true);
    Step();
    engine::InputFeed::MouseButton(0, false);
    Step();
  }
  void Type(const std::string& text) {
    engine::InputFeed::Text(text);
    Step();
  }

  testing_support::FakeWebService web;
};

}  // namespace identity_test
