// The real back input of phones and desktops, through their own classes (the shell's tests use a
// fake): one press gives one GetBackButtonDown, and the next query is false.
#include <gtest/gtest.h>

#include "app/MobileBackButton.h"
#include "devices/DeviceSettings.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "support/TestEngine.h"

namespace {

class BackInputTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    engine::Input::Reset();
  }
  void TearDown() override {
    engine::Input::Reset();
    devices::DeviceSettings::ResetCurrent();
    TestEngine::TearDown();
  }
  // A key press: down in one frame; held until released.
  void PressEscape() {
    engine::InputFeed::KeyDown(engine::KeyCode::Escape);
    Step();
  }
  void ReleaseEscape() {
    engine::InputFeed::KeyUp(engine::KeyCode::Escape);
    Step();
  }
  template <class Profile>
  devices::IControls& Install() {
    devices::DeviceSettings::SetCurrentForTests(std::make_unique<Profile>("Test"));
    return devices::DeviceSettings::Current().Controls();
  }
};

TEST_F(BackInputTest, ThePhonesOnScreenButtonIsOnePressConsumedByTheFirstQuery) {
  auto& controls = Install<devices::MobileDeviceSettings>();
  ASSERT_NE(dynamic_cast<devices::MobileControls*>(&controls), nullptr);
  auto* button = engine::SceneObject::Create("Back")->AddComponent<app::MobileBackButton>();
  Step();
  EXPECT_FALSE(controls.GetBackButtonDown(false));

  button->ClickBackButton();
  EXPECT_TRUE(controls.GetBackButtonDown(false));
  EXPECT_FALSE(controls.GetBackButtonDown(false)) << "the press was not consumed";
  Step();
  EXPECT_FALSE(controls.GetBackButtonDown(false));

  // The system back key (Escape) counts too, for its frame only.
  PressEscape();
  EXPECT_TRUE(controls.GetBackButtonDown(false));
  Step();
  EXPECT_FALSE(controls.GetBackButtonDown(false));
  ReleaseEscape();
}

TEST_F(BackInputTest, TheDesktopsEscapeKeyIsOneBackPressForItsFrame) {
  auto& controls = Install<devices::WindowsDeviceSettings>();
  Step();
  EXPECT_FALSE(controls.GetBackButtonDown(false));
  PressEscape();
  EXPECT_TRUE(controls.GetBackButtonDown(false));
  EXPECT_TRUE(controls.IsAnyButtonClicked(devices::VRControllerTypeEnum{}));
  Step();
  EXPECT_FALSE(controls.GetBackButtonDown(false));
  ReleaseEscape();
  // The on-screen button belongs to phones: on a desktop it changes nothing.
  auto* button = engine::SceneObject::Create("Back")->AddComponent<app::MobileBackButton>();
  button->ClickBackButton();
  EXPECT_FALSE(controls.GetBackButtonDown(false));
}

}  // namespace
