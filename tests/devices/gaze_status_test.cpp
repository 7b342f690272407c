// The shared gaze state: available only on profiles with hands-free interaction, turned on by the
// loss of the last controller, and switching controller input off.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppFixture.h"
#include "devices/GazeHelper.h"
#include "devices/GazeStatusHandler.h"
#include "engine/input/Input.h"

namespace {

// The rig's pointers ask these every frame: the controllers stay connected and untouched, so
// only the test changes the gaze state.
class IdleControllers : public devices::BaseControls {
 public:
  bool IsAnyControllerConnected() override { return true; }
  bool IsAnyButtonClicked(devices::VRControllerTypeEnum) override { return false; }
};

class HeadsetProfile : public devices::DeviceSettings {
 public:
  explicit HeadsetProfile(bool gaze) : devices::DeviceSettings("Test"), gaze_(gaze) {}
  bool SupportAdvancedGazeInteraction() const override { return gaze_; }
  bool IsVR() const override { return true; }
  devices::IControls& Controls() override { return controls_; }

 private:
  bool gaze_;
  IdleControllers controls_;
};

class GazeStatusTest : public app_test::AppFixture {
 protected:
  // Swaps in the profile before Build, so the scene is made under it, and takes the handler from
  // the built scene. The subscriptions come after the first frame, so events holds only what a
  // test itself causes.
  void Use(bool gazeAvailable) {
    devices::DeviceSettings::SetCurrentForTests(std::make_unique<HeadsetProfile>(gazeAvailable));
    Build();
    Step();
    gaze = scene.gaze.get();
    subs.emplace_back(gaze->EnableGazeAction.Subscribe([this] { events.push_back("enable"); }));
    subs.emplace_back(gaze->DisableGazeAction.Subscribe([this] { events.push_back("disable"); }));
    subs.emplace_back(gaze->DisconnectControllerAction.Subscribe([this] { events.push_back("disconnect"); }));
    subs.emplace_back(gaze->ReconnectControllerAction.Subscribe([this] { events.push_back("reconnect"); }));
  }
  void TearDown() override {
    // The callbacks capture this fixture, so they are dropped before the base teardown goes on to
    // the app.
    subs.clear();
    engine::Input::Reset();
    AppFixture::TearDown();
  }
  devices::GazeStatusHandler* gaze = nullptr;
  std::vector<engine::ScopedSubscription> subs;
  std::vector<std::string> events;
};

TEST_F(GazeStatusTest, NothingChangesWhereGazeModeIsUnavailable) {
  Use(false);
  gaze->SwitchGazeSettings();
  gaze->EnableGaze();
  gaze->HandleControllerConnection(false);
  EXPECT_FALSE(gaze->IsGazeEnabled());
  // The report of a lost controller is ignored too: the handler still answers that one is
  // connected.
  EXPECT_TRUE(gaze->IsAnyControllerConnected());
  EXPECT_TRUE(events.empty());
}

TEST_F(GazeStatusTest, LosingTheLastControllerTurnsGazeOnAndRepeatsAreIgnored) {
  Use(true);
  gaze->HandleControllerConnection(false);
  gaze->HandleControllerConnection(false);
  EXPECT_TRUE(gaze->IsGazeEnabled());
  // The second loss adds nothing, and gaze mode is announced before the disconnection.
  EXPECT_EQ(events, (std::vector<std::string>{"enable", "disconnect"}));
  gaze->HandleControllerConnection(true);
  gaze->HandleControllerConnection(true);
  EXPECT_EQ(events.back(), "reconnect");
  // Two losses and two returns give three events: enable, disconnect, reconnect. There is no
  // disable among them, so gaze mode outlives the controller's return and the switch below turns
  // it off.
  EXPECT_EQ(events.size(), 3u);
  gaze->SwitchGazeSettings();
  EXPECT_FALSE(gaze->IsGazeEnabled());
  EXPECT_EQ(events.back(), "disable");
}

TEST_F(GazeStatusTest, GazeModeSwitchesOffTheBackInputWhenAsked) {
  Use(true);
  // A plain BaseControls, because the profile's IdleControllers answers false for every button and
  // would hide the key press.
  devices::BaseControls controls;
  gaze->EnableGaze();
  ASSERT_TRUE(devices::GazeHelper::IsControllerInputDisabled(true));
  engine::InputFeed::KeyDown(engine::KeyCode::Escape);
  Step();
  // The argument decides whether gaze mode counts: with true the Escape press is withheld, with
  // false the same press in the same frame is reported.
  EXPECT_FALSE(controls.GetBackButtonDown(true));
  EXPECT_TRUE(controls.GetBackButtonDown(false));
  // The any-button query still sees the press while gaze mode is on.
  EXPECT_TRUE(controls.IsAnyButtonClicked(devices::VRControllerTypeEnum::Undefined));
}

}  // namespace
