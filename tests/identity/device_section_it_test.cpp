// The settings page's device section against the fake authorization server: hidden without a
// device; the renewal button shows the busy indicator until a new expiry arrives; the
// connection bus enables and disables the button; the development-server icon.
#include <gtest/gtest.h>

#include "app/pages/DevicePages.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "identity/DeviceFixture.h"
#include "identity/DeviceIdentitySettingsScript.h"
#include "identity/net/ConnectionStateMessageBus.h"

namespace identity_test {

namespace {

// Tests the settings page's device section against a registered or missing device. SetUp builds a
// canvas and a connection bus that is already up; Open then adds the section to a new page and
// hands the manager and the bus to its script. The tests press the button or drop the connection,
// then read the section's children by name. The page and section pointers are null until Open has
// run, so Child, TextOf and Button need it first.
class DeviceSectionIt : public DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    canvas = engine::SceneObject::Create("Canvas");
    canvas->AddComponent<engine::RectTransform>()->set_sizeDelta({1280, 720});
    canvas->AddComponent<engine::Canvas>();
    bus = app::ConnectionStateMessageBus::Create([]() -> engine::Task<bool> { co_return true; });
    bus->ConnectionIsUp();
  }
  identity::DeviceIdentitySettingsScript* Open() {
    page = engine::SceneObject::Create("Settings", &canvas->transform());
    page->AddComponent<engine::RectTransform>();
    section = app::DevicePages::AddDeviceSection(page);
    auto* script = section->GetComponent<identity::DeviceIdentitySettingsScript>();
    // Both are assigned before the first Step, so the frames that follow run with the manager and
    // the bus in place.
    script->Manager = manager.get();
    script->_connectionStateMessageBus = bus;
    Step(2);
    return script;
  }
  engine::SceneObject* Child(const std::string& name) {
    // Only direct children are searched and the first match wins. An unknown name gives null,
    // which TextOf and Button do not expect.
    for (int i = 0; i < section->transform().childCount(); ++i)
      if (section->transform().GetChild(i)->sceneObject()->name == name) return section->transform().GetChild(i)->sceneObject();
    return nullptr;
  }
  std::string TextOf(const std::string& name) { return Child(name)->GetComponent<engine::Text>()->text(); }
  engine::Button* Button() { return Child("RefreshTokenButton")->GetComponent<engine::Button>(); }

  engine::SceneObject* canvas = nullptr;
  engine::SceneObject* page = nullptr;
  engine::SceneObject* section = nullptr;
  std::shared_ptr<app::ConnectionStateMessageBus> bus;
};

TEST_F(DeviceSectionIt, HiddenWithoutARegisteredDevice) {
  Open();
  EXPECT_FALSE(section->activeSelf());
}

TEST_F(DeviceSectionIt, RenewalShowsTheBusyIndicatorUntilTheNewExpiry) {
  ASSERT_TRUE(Register());
  auto* script = Open();
  ASSERT_TRUE(section->activeSelf());
  EXPECT_EQ(TextOf("DeviceId"), "dev-1");
  EXPECT_EQ(TextOf("ParentOrgDisplayName"), "Acme Training");
  const std::string before = TextOf("TokenExpirationDate");
  EXPECT_EQ(before, *script->ExpiryText());
  EXPECT_TRUE(Button()->interactable());

  // The connection drops and comes back.
  bus->ConnectionIsDown();
  EXPECT_FALSE(Button()->interactable());
  bus->ConnectionIsUp();
  EXPECT_TRUE(Button()->interactable());

  // Moves the time on so that the renewed expiry differs from the old one; otherwise the
  // comparison with the earlier text could not tell them apart.
  now += std::chrono::minutes(10);
  Button()->onClick.Invoke();
  // No Step lies between the click and these checks, so the busy state has to be set within the
  // click handler itself.
  EXPECT_TRUE(script->IsRefreshing);
  EXPECT_FALSE(Button()->interactable());
  EXPECT_TRUE(Child("LoadingIcon")->activeSelf());
  EXPECT_FALSE(Child("TokenExpirationDate")->activeSelf());
  ASSERT_TRUE(StepUntilReal([&] { return !script->IsRefreshing; }));
  EXPECT_EQ(web.authorization().RefreshGrants(), 1);
  EXPECT_NE(TextOf("TokenExpirationDate"), before);
  EXPECT_TRUE(Child("TokenExpirationDate")->activeSelf());
  EXPECT_FALSE(Child("LoadingIcon")->activeSelf());
  EXPECT_TRUE(Button()->interactable());
}

TEST_F(DeviceSectionIt, DeviceIconShowsForDevelopmentAndLocalHostsOnly) {
  Open();
  // The icon script sits on the page, not on the section, so it can be tested with no device
  // registered.
  auto* icon = page->GetComponent<identity::DeviceIconScript>();
  struct Case {
    std::string host;
    bool shown;
  } cases[] = {{"https://prod.invalid", false}, {web.base(), true}, {"https://local.invalid", true}};
  // The server under test takes the second place and the local host the fourth; the icon is
  // expected for these two and not for the first.
  app::PlayerSettings::SetEndpoints({"https://prod.invalid", web.base(), "https://shadow.invalid", "https://local.invalid"});
  for (const auto& c : cases) {
    auto settings = app::PlayerSettings::Defaults();
    settings.set_Host(c.host);
    app::Config::set_settings(settings);
    Step();
    EXPECT_EQ(icon->DeviceIcon->activeSelf(), c.shown) << c.host;
  }
}

}  // namespace

}  // namespace identity_test
