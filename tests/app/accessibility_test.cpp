// The accessibility messages of Pico headsets.
#include <gtest/gtest.h>

#include "app/AccessibilityUIMessage.h"
#include "app/AppFixture.h"
#include "common/Strings.h"
#include "app/MainScript.h"
#include "devices/PicoDeviceSettings.h"
#include "engine/core/Log.h"
#include "engine/ui/Text.h"

namespace {

// The handler keeps its messages outside any scene, so they are dropped after each test, before
// the scene whose objects they refer to is torn down.
class AccessibilityTest : public app_test::AppFixture {
 protected:
  void TearDown() override {
    app::AccessibilityUIMessageHandler::Reset();
    AppFixture::TearDown();
  }
};

TEST_F(AccessibilityTest, APicoHeadsetShowsTheControllerMessageUnderTheCanvas) {
  Launch();
  SetProfile(std::make_unique<devices::PicoDeviceSettings>("Test"), nullptr);
  using app::AccessibilityMessageType;
  namespace H = app::AccessibilityUIMessageHandler;
  H::ShowMessage(AccessibilityMessageType::NoControllerConnected);
  // A reference to the handler's own map, so the later counts see what each call changes.
  auto& messages = H::Messages();
  // Has to come before the lookup with [], which would itself insert an empty entry for a missing
  // type.
  ASSERT_EQ(messages.count(AccessibilityMessageType::NoControllerConnected), 1u);
  auto message = messages[AccessibilityMessageType::NoControllerConnected];
  ASSERT_TRUE(message->Object);
  EXPECT_TRUE(message->IsStringLoaded);
  EXPECT_TRUE(message->Object->activeSelf());
  EXPECT_EQ(message->Object->GetComponent<engine::Text>()->text(), std::string(app::Strings::ControllerAccessibilityMessage));
  EXPECT_FLOAT_EQ(message->Object->transform().position().y, -2);
  // Hiding only deactivates the object. The entry stays, so the next ShowMessage activates the
  // same object again and the map still holds one message at the end.
  H::HideMessage(AccessibilityMessageType::NoControllerConnected);
  EXPECT_FALSE(message->Object->activeSelf());
  H::ShowMessage(AccessibilityMessageType::NoControllerConnected);
  EXPECT_TRUE(message->Object->activeSelf());
  EXPECT_EQ(messages.size(), 1u);

  // No offline logo in the scene: nothing recorded, and the next request tries (and logs) again.
  engine::Log::Capture log;
  H::ShowMessage(AccessibilityMessageType::WifiDisconnected);
  H::ShowMessage(AccessibilityMessageType::WifiDisconnected);
  EXPECT_EQ(messages.count(AccessibilityMessageType::WifiDisconnected), 0u);
  int logged = 0;
  // Each matching line adds 1. Two requests must give 2; a handler that remembered the failed
  // first attempt would give 1.
  for (const auto& line : log.lines()) logged += line.text.find("could not find the offline logo") != std::string::npos;
  EXPECT_EQ(logged, 2);
}

// A Pico headset whose controller the test connects and drops.
class TestPicoProfile : public devices::PicoDeviceSettings {
 public:
  TestPicoProfile() : devices::PicoDeviceSettings("Test") {}
  // Hands out the fake below in place of the device's own controls, so the test decides whether a
  // controller is connected. It starts disconnected.
  devices::IControls& Controls() override { return controls; }
  struct PicoFakeControls : app_test::FakeControls {
    bool connected = false;
    bool IsAnyControllerConnected() override { return connected; }
  } controls;
};

// The GUI canvas of the real scene shows the notice 2 s after it is enabled while no controller
// is connected, hides it in the first frame one is, and shows it again when it is lost.
TEST_F(AccessibilityTest, TheCanvasShowsTheControllerNoticeWhileNoControllerIsConnected) {
  auto profile = std::make_unique<TestPicoProfile>();
  // Taken before the profile is moved into SetProfile, because the test still has to reach its
  // controls afterwards.
  TestPicoProfile* pico = profile.get();
  Launch();
  SetProfile(std::move(profile), &pico->controls);
  using app::AccessibilityMessageType;
  auto& messages = app::AccessibilityUIMessageHandler::Messages();
  auto shown = [&] {
    // Uses find because there is no entry until the first notice, and asking must not create one.
    auto it = messages.find(AccessibilityMessageType::NoControllerConnected);
    return it != messages.end() && it->second->Object && it->second->Object->activeSelf();
  };
  // At 60 frames a second this waits up to 4 s, twice the notice's delay.
  ASSERT_TRUE(StepUntil(shown, 60 * 4)) << "no notice without a controller";
  EXPECT_EQ(messages.at(AccessibilityMessageType::NoControllerConnected)->Object->transform().parent(),
            &main()->GUICanvas->transform());
  struct Case {
    bool connected;
    bool shown;
  };
  // The cases run in order on the same notice, with one frame each. The middle one shows that a
  // lost controller brings the notice back at once, without the 2 s wait of the first time.
  for (const Case c : {Case{true, false}, Case{false, true}, Case{true, false}}) {
    pico->controls.connected = c.connected;
    Step();
    EXPECT_EQ(shown(), c.shown) << "connected " << c.connected;
  }
}

// Keeps the fixture's default profile, which is not a Pico headset: the request is ignored and not
// even an entry is recorded.
TEST_F(AccessibilityTest, OtherDevicesNeverShowOne) {
  Launch();
  app::AccessibilityUIMessageHandler::ShowMessage(app::AccessibilityMessageType::NoControllerConnected);
  EXPECT_TRUE(app::AccessibilityUIMessageHandler::Messages().empty());
}

}  // namespace
