// Each vendor's controls against scripted buttons and axes of a simulated headset: the mapping of
// every query, the edges, the back button and its confidence, and the silencing in gaze mode.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/DeviceSettings.h"
#include "devices/GazeHelper.h"
#include "devices/GazeStatusHandler.h"
#include "engine/input/Input.h"
#include "engine/xr/XR.h"
#include "engine/xr/simulated/SimulatedHeadset.h"

namespace {

using devices::IControls;
using devices::VRControllerTypeEnum;
using engine::SimulatedHeadset;
using engine::XRNode;
using B = engine::XRButton;
using T = VRControllerTypeEnum;

// A headset profile with gaze mode, so the shared gaze state can be switched on.
class GazeProfile : public devices::DeviceSettings {
 public:
  GazeProfile() : devices::DeviceSettings("Android") {}
  bool SupportAdvancedGazeInteraction() const override { return true; }
};

class ControlsTest : public ::testing::Test {
 protected:
  // XR is reset first so no device from another test is loaded. GazeHelper is then pointed at the
  // fixture's own gaze state, which lets a test switch gaze mode directly and read what the
  // controls did to it.
  void SetUp() override {
    engine::XR::Reset();
    devices::DeviceSettings::SetCurrentForTests(std::make_unique<GazeProfile>());
    devices::GazeHelper::UseStatus(&gaze);
  }
  // GazeHelper holds a plain pointer to the gaze member, so it is cleared before the fixture is
  // destroyed.
  void TearDown() override {
    devices::GazeHelper::UseStatus(nullptr);
    devices::DeviceSettings::ResetCurrent();
    engine::XR::Reset();
    engine::Input::Reset();
  }
  // Registers, loads and polls a simulated headset of the given model, and returns it for
  // scripting. The reference is good only until the next XR::Reset, so loops that reset must call
  // Load again.
  SimulatedHeadset& Load(const std::string& model) {
    // The model is captured by value because the factory is stored and may outlive the argument.
    engine::XR::RegisterDevice("Sim", [model] { return std::make_unique<SimulatedHeadset>(model); });
    engine::XR::LoadDeviceByName("Sim");
    // Scripted changes reach the controls at a poll; this first one sets the state that later
    // edges are measured against.
    engine::XR::Poll();
    auto* h = engine::XR::loaded<SimulatedHeadset>();
    EXPECT_NE(h, nullptr);
    return *h;
  }
  devices::GazeStatusHandler gaze;
};

// Any kind other than the three named ones gives the Wave controls, so a misspelt name does not
// fail here.
std::unique_ptr<IControls> Make(const std::string& kind) {
  if (kind == "Go") return std::make_unique<devices::OculusGoControls>();
  if (kind == "Quest") return std::make_unique<devices::OculusQuestControls>();
  if (kind == "Pico") return std::make_unique<devices::PicoControls>();
  return std::make_unique<devices::WaveControls>();
}

// One scripted press (held from the frame after the previous one) and the query that must see it.
struct MappingCase {
  // Shown by SCOPED_TRACE when the case fails.
  const char* name;
  // The kind handed to Make. It is separate from the model, so controls and headset are chosen
  // independently.
  const char* controls;
  const char* model;
  XRNode node;
  B button;
  // Takes the controls as an argument because they are created anew for each case, after the table
  // is built.
  std::function<bool(IControls&)> query;
  // False marks a press that must not reach the query, such as the right trigger asked for through
  // the left pointer.
  bool expected;
};

TEST_F(ControlsTest, EachVendorMapsItsButtonsOntoTheQueries) {
  // Each helper returns a lambda that keeps its own copy of the controller type, as the helper's
  // argument is gone by the time the query runs.
  auto inputDown = [](T t) { return [t](IControls& c) { return c.GetInputDown(t, true); }; };
  auto touchDown = [](T t) { return [t](IControls& c) { return c.GetTouchpadDown(t, true); }; };
  auto gripDown = [](T t) { return [t](IControls& c) { return c.GetHandGripDown(t, true); }; };
  auto back = [](IControls& c) { return c.GetBackButtonDown(true); };
  const std::vector<MappingCase> cases = {
      {"Go trigger on the right remote", "Go", "Oculus Go", XRNode::RightHand, B::Trigger, inputDown(T::OculusGoRight), true},
      {"Go right trigger is not the left pointer's", "Go", "Oculus Go", XRNode::RightHand, B::Trigger,
       inputDown(T::OculusGoLeft), false},
      {"Go back is B", "Go", "Oculus Go", XRNode::RightHand, B::Secondary, back, true},
      {"Go has no touchpad edges", "Go", "Oculus Go", XRNode::RightHand, B::Primary2DAxisTouch,
       touchDown(T::OculusGoRight), false},
      {"Quest right trigger", "Quest", "Oculus Quest", XRNode::RightHand, B::Trigger, inputDown(T::OculusQuestRight), true},
      {"Quest right hand pointer", "Quest", "Oculus Quest", XRNode::RightHand, B::Trigger, inputDown(T::HandRight), true},
      {"Quest left trigger not on the right", "Quest", "Oculus Quest", XRNode::LeftHand, B::Trigger,
       inputDown(T::OculusQuestRight), false},
      {"Quest thumb contact", "Quest", "Oculus Quest", XRNode::LeftHand, B::Primary2DAxisTouch,
       touchDown(T::OculusQuestLeft), true},
      {"Quest grip", "Quest", "Oculus Quest", XRNode::LeftHand, B::Grip, gripDown(T::OculusQuestLeft), true},
      {"Quest back is B", "Quest", "Oculus Quest", XRNode::RightHand, B::Secondary, back, true},
      {"Pico trigger on either", "Pico", "Pico Neo 3", XRNode::RightHand, B::Trigger, inputDown(T::Undefined), true},
      {"Pico right press reaches the right pointer", "Pico", "Pico Neo 3", XRNode::RightHand, B::Trigger,
       inputDown(T::OculusQuestRight), true},
      {"Pico right press does not reach the left pointer", "Pico", "Pico Neo 3", XRNode::RightHand, B::Trigger,
       inputDown(T::OculusQuestLeft), false},
      {"Desktop VR right pointer reads the right controller", "Quest", "Oculus Quest", XRNode::RightHand, B::Trigger,
       inputDown(T::OpenVRRight), true},
      {"Pico grip is the touchpad click", "Pico", "Pico Neo 3", XRNode::LeftHand, B::Primary2DAxisClick,
       gripDown(T::Undefined), true},
      {"Pico APP is back", "Pico", "Pico Neo 3", XRNode::LeftHand, B::Menu, back, true},
      {"Pico B on the right is back", "Pico", "Pico Neo 3", XRNode::RightHand, B::Secondary, back, true},
      {"Wave left trigger", "Wave", "Vive Focus Plus", XRNode::LeftHand, B::Trigger, inputDown(T::Undefined), true},
      {"Wave touchpad touch", "Wave", "Vive Focus Plus", XRNode::RightHand, B::Primary2DAxisTouch,
       touchDown(T::Undefined), true},
      {"Wave has no grip", "Wave", "Vive Focus Plus", XRNode::RightHand, B::Grip, gripDown(T::Undefined), false},
      {"Wave headset menu is back", "Wave", "Vive Focus Plus", XRNode::Head, B::Menu, back, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh headset per case, so a button held by the case before cannot answer for this one.
    engine::XR::Reset();
    auto& h = Load(c.model);
    auto controls = Make(c.controls);
    // The press must be accepted by the headset; otherwise a case expecting false, such as the
    // missing Wave grip, would pass without testing the mapping.
    ASSERT_TRUE(h.SetButton(c.node, c.button, true));
    // The first poll after SetButton is the frame of the press, the only one in which a "down"
    // query may answer true.
    engine::XR::Poll();
    EXPECT_EQ(c.query(*controls), c.expected);
    // A held button is no new press.
    engine::XR::Poll();
    EXPECT_FALSE(c.query(*controls));
  }
}

TEST_F(ControlsTest, GazeModeSilencesEveryQueryButAnyButtonClicked) {
  struct Case {
    const char* controls;
    const char* model;
    T type;
  };
  for (const Case& c : std::vector<Case>{{"Go", "Oculus Go", T::OculusGoRight},
                                         {"Quest", "Oculus Quest", T::OculusQuestRight},
                                         {"Pico", "Pico Neo 3", T::Undefined},
                                         {"Wave", "Vive Focus Plus", T::Undefined}}) {
    SCOPED_TRACE(c.controls);
    engine::XR::Reset();
    auto& h = Load(c.model);
    auto controls = Make(c.controls);
    // Gaze mode goes on before the press is polled, so the trigger edge happens while the controls
    // are silenced.
    gaze.set_IsGazeEnabled(true);
    h.SetButton(XRNode::RightHand, B::Trigger, true);
    h.SetAxis(XRNode::RightHand, {0.5f, 0.5f});
    // Axis and touch are set as well, so the zero position below comes from the silencing and not
    // from an idle touchpad.
    h.SetButton(XRNode::RightHand, B::Primary2DAxisTouch, true);
    engine::XR::Poll();
    EXPECT_FALSE(controls->GetInputDown(c.type, true));
    EXPECT_FALSE(controls->GetTouchpadDown(c.type, true));
    EXPECT_EQ(controls->GetTouchpadPosition(c.type, true), engine::Vector2(0, 0));
    EXPECT_FALSE(controls->GetBackButtonDown(true));
    // With false as the second argument the same query ignores gaze mode. This also proves that
    // the press was there to be silenced above.
    EXPECT_TRUE(controls->GetInputDown(c.type, false));
    // IsAnyButtonClicked takes no such flag and still answers, so a press can be noticed while
    // gaze mode is on.
    EXPECT_TRUE(controls->IsAnyButtonClicked(c.type));
    gaze.set_IsGazeEnabled(false);
    h.SetButton(XRNode::RightHand, B::Trigger, false);
    engine::XR::Poll();
    // Gaze mode is off again before the release, so the release edge comes through even though its
    // press was silenced.
    EXPECT_TRUE(controls->GetInputUp(c.type, true));
  }
}

TEST_F(ControlsTest, QuestButtonBIsAnUnsureBackAndTrackedHandsCountAsConnected) {
  auto& h = Load("Oculus Quest");
  devices::OculusQuestControls controls;
  h.SetButton(XRNode::RightHand, B::Secondary, true);
  engine::XR::Poll();
  EXPECT_TRUE(controls.GetBackButtonDown(true));
  // The confidence is asked for after the press has been reported, as it describes that press.
  EXPECT_EQ(controls.GetBackButtonConfidence(), devices::BackPressConfidence::Low);
  // Both hands go, since one connected controller would be enough for a true answer.
  h.SetConnected(XRNode::LeftHand, false);
  h.SetConnected(XRNode::RightHand, false);
  engine::XR::Poll();
  EXPECT_FALSE(controls.IsAnyControllerConnected());
  // With no controller back, the tracked hands alone must turn the answer to true.
  ASSERT_TRUE(h.SetHandTracking(true));
  engine::XR::Poll();
  EXPECT_TRUE(controls.IsAnyControllerConnected());
}

TEST_F(ControlsTest, PicoTouchpadGivesOneEdgePerTouchAndSwapsTheSdkAxes) {
  auto& h = Load("Pico Neo 3");
  devices::PicoControls controls;
  h.SetButton(XRNode::LeftHand, B::Primary2DAxisTouch, true);
  h.SetAxis(XRNode::LeftHand, {0.25f, -0.5f});
  engine::XR::Poll();
  // Undefined names no hand, yet the left touchpad answers.
  EXPECT_TRUE(controls.GetTouchpadDown(T::Undefined, true));
  EXPECT_EQ(controls.GetTouchpadPosition(T::Undefined, true), engine::Vector2(0.25f, -0.5f));
  engine::XR::Poll();
  EXPECT_FALSE(controls.GetTouchpadDown(T::Undefined, true));
  // While the finger rests there is neither a down nor an up edge.
  EXPECT_FALSE(controls.GetTouchpadUp(T::Undefined, true));
  h.SetButton(XRNode::LeftHand, B::Primary2DAxisTouch, false);
  engine::XR::Poll();
  // The script never sets the axis back, so the zero comes from the lifted touch and not from the
  // axis value.
  EXPECT_EQ(controls.GetTouchpadPosition(T::Undefined, true), engine::Vector2(0, 0));
  EXPECT_TRUE(controls.GetTouchpadUp(T::Undefined, true));
  // No poll lies between these two queries: the first uses up the edge, so a second caller in the
  // same frame gets false.
  EXPECT_FALSE(controls.GetTouchpadUp(T::Undefined, true));
  // The first SDK value becomes y and the second x, each scaled so that 127.5 is the centre: 255
  // gives y = 1 and 127.5 gives x = 0.
  const engine::Vector2 axis = devices::PicoControls::SdkTouchToAxis(255, 127.5f);
  EXPECT_FLOAT_EQ(axis.x, 0);
  EXPECT_FLOAT_EQ(axis.y, 1);
}

TEST_F(ControlsTest, PicoAndWaveConnectionQueriesDriveGazeMode) {
  for (const char* model : {"Pico Neo 3", "Vive Focus Plus"}) {
    SCOPED_TRACE(model);
    engine::XR::Reset();
    // The gaze state belongs to the fixture and the previous model leaves it on, so it is switched
    // off for each pass.
    gaze.set_IsGazeEnabled(false);
    auto& h = Load(model);
    // rfind with position 0 tests whether the model name starts with "Pico".
    auto controls = Make(std::string(model).rfind("Pico", 0) == 0 ? "Pico" : "Wave");
    // The simulated controllers count as connected from the start; nothing here connects them.
    EXPECT_TRUE(controls->IsAnyControllerConnected());
    EXPECT_FALSE(gaze.IsGazeEnabled());
    h.SetConnected(XRNode::LeftHand, false);
    h.SetConnected(XRNode::RightHand, false);
    engine::XR::Poll();
    // The connection query comes before the gaze state is read, because asking it is what switches
    // gaze mode on. Reading the two in the other order would still see the old state.
    EXPECT_FALSE(controls->IsAnyControllerConnected());
    EXPECT_TRUE(gaze.IsGazeEnabled());
    EXPECT_FALSE(gaze.IsAnyControllerConnected());
    h.SetConnected(XRNode::RightHand, true);
    engine::XR::Poll();
    // One hand is enough for a connected answer, and the same query passes it on to the gaze
    // state.
    EXPECT_TRUE(controls->IsAnyControllerConnected());
    EXPECT_TRUE(gaze.IsAnyControllerConnected());
    // Reconnecting leaves gaze mode on; a button press ends it.
    EXPECT_TRUE(gaze.IsGazeEnabled());
  }
}

TEST_F(ControlsTest, GoRemoteReadsItsTouchpadAndHasNoGrip) {
  auto& h = Load("Oculus Go");
  devices::OculusGoControls controls;
  h.SetAxis(XRNode::RightHand, {0.3f, 0.7f});
  // The trigger is held so that the two grip queries have a real press to ignore.
  h.SetButton(XRNode::RightHand, B::Trigger, true);
  engine::XR::Poll();
  EXPECT_EQ(controls.GetTouchpadPosition(T::OculusGoRight, true), engine::Vector2(0.3f, 0.7f));
  EXPECT_FALSE(controls.GetHandGripDown(T::OculusGoRight, true));
  EXPECT_FALSE(controls.GetHandGripUp(T::OculusGoRight, true));
  EXPECT_TRUE(controls.IsAnyControllerConnected());
}

TEST_F(ControlsTest, PhoneBackButtonAnswersOncePerPress) {
  // No headset is loaded here: the phone's back button is a flag set from outside, not an XR
  // button.
  devices::MobileControls controls;
  controls.IsBackButtonPressed = true;
  // Setting the flag twice before a query still counts as one press, as the flag holds no count.
  controls.IsBackButtonPressed = true;
  EXPECT_TRUE(controls.GetBackButtonDown(true));
  // The first query cleared the flag, so the press is answered once and the next caller gets
  // false.
  EXPECT_FALSE(controls.GetBackButtonDown(true));
  EXPECT_FALSE(controls.IsAnyControllerConnected());
  EXPECT_EQ(controls.GetTouchpadPosition(T::Undefined, true), engine::Vector2(0, 0));
}

}  // namespace
