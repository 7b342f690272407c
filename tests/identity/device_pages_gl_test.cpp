// The real application scene drawn offscreen, the fake web service as its host and its
// authorization server: from the landing page's "Register this device" button to the code page
// (pending, then slow_down, then success) and the workspace page of the registered device.
// Screenshots under build/test-output/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/AppFixture.h"
#include "app/MainScript.h"
#include "content/db/Databases.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/platform/SdlWindow.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "identity/AuthenticationHelper.h"
#include "identity/DeviceManager.h"
#include "identity/DeviceMetadata.h"
#include "identity/SecretStorePreferences.h"
#include "support/FakeWebService.h"
#include "support/OffscreenGl.h"
#include "identity/ShellPagesGlFixture.h"

namespace {

using DevicePagesGl = identity_test::ShellPagesGl;
using identity_test::kH;
using identity_test::kW;

TEST_F(DevicePagesGl, RegisterThisDeviceShowsTheCodeAndEndsOnTheWorkspaces) {
  engine::Log::Capture log;
  web.authorization().SetInterval(1);
  web.authorization().ScriptDeviceToken({"authorization_pending", "slow_down"});
  web.authorization().AddWorkspace({.id = "w1", .name = "Safety training"});
  Launch(true);
  engine::SceneObject* landing = Page("Landing Page");
  ASSERT_TRUE(landing);
  Click(Find(landing, "RegisterDeviceButton"));
  Step(2);
  engine::SceneObject* device = Page("DeviceRegistration");
  ASSERT_TRUE(device);
  auto letter = [&](int i) { return Find(Find(device, "Letter" + std::to_string(i)), "Text")->GetComponent<engine::Text>()->text(); };
  ASSERT_TRUE(StepUntilReal([&] { return letter(0) == "A"; }));
  Step(2);
  std::string shown;
  for (int i = 0; i < 6; ++i) shown += letter(i);
  EXPECT_EQ(shown, "AB3X9K");
  EXPECT_FALSE(Find(device, "LoadingIcon")->activeSelf());
  ASSERT_TRUE(renderer->Screenshot(Output("identity-device-register-code.png")));

  ASSERT_TRUE(StepUntilReal([&] { return Page("Group Selection Page") != nullptr; }, 60));
  Step(3);
  ASSERT_TRUE(main()->DeviceManager->IsRegistered());
  EXPECT_EQ(main()->DeviceManager->DeviceId(), "dev-1");
  EXPECT_EQ(web.authorization().DeviceCodeGrants(), 3);
  EXPECT_TRUE(content::StorageHelper::ReadStoredDevice());
  ASSERT_TRUE(renderer->Screenshot(Output("identity-device-registered.png")));
  // The home menu's registration item now names the device and cannot be pressed.
  engine::SceneObject* home = engine::Instantiate("Gui/Prefabs/Home", main()->GUICanvasContent());
  Step(2);
  engine::SceneObject* item = Find(home, "RegisterDeviceButton");
  ASSERT_TRUE(item);
  EXPECT_EQ(Find(item, "Text")->GetComponent<engine::Text>()->text(), main()->DeviceManager->DeviceDisplayName().value_or("?"));
  EXPECT_FALSE(item->GetComponent<engine::Button>()->interactable());
  engine::Destroy(home);
  Step();
  // The device's tokens stay out of the log.
  for (const auto& token : web.authorization().IssuedAccessTokens())
    for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(token), std::string::npos) << line.text;
}

}  // namespace
