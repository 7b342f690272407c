// Simulated headsets through the XR layer, as device code reads them: per model the nodes, the
// buttons it offers (and refuses), the axes and the hands; frame edges, loading and connections.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/render/Screen.h"
#include "engine/xr/XR.h"
#include "engine/xr/desktop/DesktopBackend.h"
#include "engine/xr/simulated/SimulatedHeadset.h"

namespace {

using namespace engine;
using B = XRButton;

// Drives simulated headsets through the static XR layer and checks what the device handles read
// back. A backend is registered under a name, asked for with LoadDeviceByName and becomes current
// in the following Poll. From then on the tests change the headset through its setters or queued
// Then steps, and another Poll turns those changes into the frame that the handles report. The XR
// state is shared by the whole process, so it is reset both before and after each test. The last
// tests cover loads that fail and the desktop backend, where the mouse can act as a controller.
class SimulatedHeadsetTest : public ::testing::Test {
 protected:
  void SetUp() override { XR::Reset(); }
  void TearDown() override { XR::Reset(); }

  // Uses up one Poll, so a test's own steps start with the frame after loading. The factory
  // captures the model by value because it can run after this call's argument is gone. XR receives
  // the headset as a unique_ptr and owns it; the caller only borrows the reference.
  SimulatedHeadset& Load(const std::string& model) {
    XR::RegisterDevice("Sim", [model] { return std::make_unique<SimulatedHeadset>(model); });
    XR::LoadDeviceByName("Sim");
    XR::Poll();
    auto* h = XR::loaded<SimulatedHeadset>();
    EXPECT_NE(h, nullptr);
    return *h;
  }
};

struct ModelCase {
  const char* model;
  // Which controllers are valid straight after loading; sixDof is compared with the right
  // controller's positionTracked.
  bool left, right, sixDof;
  std::vector<B> rightButtons;  // every one the right (or only) controller offers
  std::vector<B> refused;       // ones it lacks
  bool stick;                   // the 2D axis answers
  // Separate from the Grip button: the Vive Focus Plus row offers the button, yet its grip value
  // must stay 0.
  bool grip;                    // an analogue grip value
  bool hands;
  bool volume;
};

// The test presses everything on the right hand and expects a trigger value of 1, so each row
// needs right set to true and Trigger among its rightButtons.
const std::vector<ModelCase> kModels = {
    {"Oculus Quest", true, true, true,
     {B::Trigger, B::Grip, B::Primary, B::Secondary, B::Primary2DAxisClick, B::Primary2DAxisTouch}, {B::Menu},
     true, true, true, true},
    {"Oculus Go", false, true, false, {B::Trigger, B::Secondary, B::Primary2DAxisClick, B::Primary2DAxisTouch},
     {B::Grip, B::Primary, B::Menu}, true, false, false, true},
    {"Oculus Rift S", true, true, true,
     {B::Trigger, B::Grip, B::Primary, B::Secondary, B::Primary2DAxisClick, B::Primary2DAxisTouch}, {B::Menu},
     true, true, false, false},
    {"Pico Neo 3", true, true, true,
     {B::Trigger, B::Grip, B::Primary, B::Secondary, B::Menu, B::Primary2DAxisClick, B::Primary2DAxisTouch}, {},
     true, true, false, false},
    {"Pico G2 4K", false, true, false, {B::Trigger, B::Menu, B::Primary2DAxisClick, B::Primary2DAxisTouch},
     {B::Grip, B::Primary, B::Secondary}, true, false, false, false},
    {"Vive Focus Plus", true, true, true, {B::Trigger, B::Grip, B::Menu, B::Primary2DAxisClick, B::Primary2DAxisTouch},
     {B::Primary, B::Secondary}, true, false, false, false},
    {"VR Test Mock", true, true, true, {B::Trigger, B::Grip, B::Menu, B::Primary2DAxisClick, B::Primary2DAxisTouch},
     {B::Primary, B::Secondary}, true, false, false, false},
};

TEST_F(SimulatedHeadsetTest, EachModelOffersItsNodesButtonsAxesAndHands) {
  for (const auto& c : kModels) {
    SCOPED_TRACE(c.model);
    XR::Reset();
    SimulatedHeadset& h = Load(c.model);
    EXPECT_EQ(XR::deviceModel(), c.model);
    EXPECT_TRUE(XR::isDevicePresent());
    auto head = XR::GetDeviceAtXRNode(XRNode::Head);
    auto left = XR::GetDeviceAtXRNode(XRNode::LeftHand);
    auto right = XR::GetDeviceAtXRNode(XRNode::RightHand);
    EXPECT_TRUE(head.isValid());
    EXPECT_EQ(left.isValid(), c.left);
    EXPECT_EQ(right.isValid(), c.right);
    EXPECT_EQ(right.positionTracked(), c.sixDof);

    // A setter's result tells whether the model has that control. All presses go in before a
    // single Poll, so held and down must both show in that same frame.
    for (B b : c.rightButtons) EXPECT_TRUE(h.SetButton(XRNode::RightHand, b, true)) << ToString(b);
    for (B b : c.refused) EXPECT_FALSE(h.SetButton(XRNode::RightHand, b, true)) << ToString(b);
    EXPECT_EQ(h.SetAxis(XRNode::RightHand, {0.5f, -2.0f}), c.stick);
    EXPECT_EQ(h.SetGrip(XRNode::RightHand, 0.75f), c.grip);
    EXPECT_EQ(h.SetVolume(0.4f), c.volume);
    XR::Poll();
    for (B b : c.rightButtons) {
      EXPECT_TRUE(right.GetButton(b)) << ToString(b);
      EXPECT_TRUE(right.GetButtonDown(b)) << ToString(b);
    }
    for (B b : c.refused) EXPECT_FALSE(right.GetButton(b)) << ToString(b);
    // No analogue trigger value was set: pressing the Trigger button alone must bring it to 1.
    EXPECT_FLOAT_EQ(right.trigger(), 1.0f);
    if (c.stick) {
      EXPECT_FLOAT_EQ(right.primary2DAxis().x, 0.5f);
      EXPECT_FLOAT_EQ(right.primary2DAxis().y, -1.0f);  // clamped
    }
    // Where there is an analogue grip, the 0.75 set after the Grip button press is what counts,
    // not a full 1.
    EXPECT_FLOAT_EQ(right.grip(), c.grip ? 0.75f : 0.0f);
    EXPECT_FLOAT_EQ(XR::headsetVolume(), c.volume ? 0.4f : 0.0f);

    // A model without hands refuses the switch, and its right device must go on reporting no
    // tracked hand.
    EXPECT_EQ(h.SetHandTracking(true), c.hands);
    XR::Poll();
    EXPECT_EQ(right.isHandTracked(), c.hands);
    if (c.hands) {
      EXPECT_TRUE(left.isValid());
      EXPECT_FALSE(right.GetButton(B::Trigger));  // a tracked hand has no buttons
      // The trigger was held in the previous frame, so swapping the controller for a hand counts
      // as a release. The handle fetched before the swap now reads the hand.
      EXPECT_TRUE(right.GetButtonUp(B::Trigger));
      EXPECT_EQ(right.name(), "Hand - Right");
    } else {
      EXPECT_FALSE(h.SetPinch(XRNode::RightHand, XRFinger::Index, 1.0f));
    }
  }
}

TEST_F(SimulatedHeadsetTest, TrackedHandsReportPinchesConfidenceJointsAndPointer) {
  SimulatedHeadset& h = Load("Oculus Quest");
  ASSERT_TRUE(h.SetHandTracking(true));
  ASSERT_TRUE(h.SetPinch(XRNode::LeftHand, XRFinger::Index, 0.9f));
  // The two strengths lie on either side of the pinch threshold: 0.9 counts as pinching and 0.3
  // does not. The ring finger is never set and must read as not pinching.
  ASSERT_TRUE(h.SetPinch(XRNode::LeftHand, XRFinger::Middle, 0.3f));
  ASSERT_TRUE(h.SetConfidence(XRNode::LeftHand, XRTrackingConfidence::Low));
  std::array<XRPose, kXRHandJointCount> joints{};
  joints[static_cast<int>(XRHandJoint::IndexTip)].position = Vector3(0.1f, 1.2f, 0.3f);
  ASSERT_TRUE(h.SetJoints(XRNode::LeftHand, joints));
  XRPose aim{Vector3(-0.2f, 1.3f, 0.1f), Quaternion::identity()};
  h.SetPointerPose(XRNode::LeftHand, aim);
  XR::Poll();
  auto left = XR::GetDeviceAtXRNode(XRNode::LeftHand);
  EXPECT_FLOAT_EQ(left.GetFingerPinchStrength(XRFinger::Index), 0.9f);
  EXPECT_TRUE(left.GetFingerIsPinching(XRFinger::Index));
  EXPECT_FALSE(left.GetFingerIsPinching(XRFinger::Middle));
  EXPECT_FALSE(left.GetFingerIsPinching(XRFinger::Ring));
  EXPECT_EQ(left.trackingConfidence(), XRTrackingConfidence::Low);
  // Confidence is kept per hand: lowering the left one leaves the right at High.
  EXPECT_EQ(XR::GetDeviceAtXRNode(XRNode::RightHand).trackingConfidence(), XRTrackingConfidence::High);
  EXPECT_TRUE(left.jointsValid());
  EXPECT_FLOAT_EQ(left.joint(XRHandJoint::IndexTip).position.z, 0.3f);
  EXPECT_FLOAT_EQ(left.pointerPose().position.x, -0.2f);
  // Back to controllers: pinches are gone.
  ASSERT_TRUE(h.SetHandTracking(false));
  XR::Poll();
  EXPECT_FALSE(left.isHandTracked());
  EXPECT_FLOAT_EQ(left.GetFingerPinchStrength(XRFinger::Index), 0.0f);
}

TEST_F(SimulatedHeadsetTest, DownAndUpLastOneFrame) {
  SimulatedHeadset& h = Load("Oculus Quest");
  auto right = XR::GetDeviceAtXRNode(XRNode::RightHand);
  // Each Poll runs one queued step. The empty second step gives a frame with the trigger still
  // held, and the fourth Poll has no step left, so the 0.2 persists without a second up edge.
  h.Then([](SimulatedHeadset& s) { s.SetTrigger(XRNode::RightHand, 0.8f); });
  h.Then([](SimulatedHeadset&) {});
  h.Then([](SimulatedHeadset& s) { s.SetTrigger(XRNode::RightHand, 0.2f); });
  struct Row { bool held, down, up; float value; };
  // One row per Poll: 0.8 presses, the next frame only holds, 0.2 counts as released and raises up
  // once, then everything is quiet.
  const Row rows[] = {{true, true, false, 0.8f}, {true, false, false, 0.8f}, {false, false, true, 0.2f},
                      {false, false, false, 0.2f}};
  for (const Row& r : rows) {
    XR::Poll();
    EXPECT_EQ(right.GetButton(B::Trigger), r.held);
    EXPECT_EQ(right.GetButtonDown(B::Trigger), r.down);
    EXPECT_EQ(right.GetButtonUp(B::Trigger), r.up);
    EXPECT_FLOAT_EQ(right.trigger(), r.value);
  }
}

TEST_F(SimulatedHeadsetTest, ConnectionChangesRaiseEventsAndClearInput) {
  SimulatedHeadset& h = Load("Oculus Go");
  std::vector<std::pair<XRNode, bool>> seen;
  // Subscribed after Load, so whatever loading raises stays out of the list. The subscriptions are
  // declared after seen and thus destroyed before it, which matters because their lambdas refer to
  // it.
  ScopedSubscription a = XR::deviceConnected().Subscribe([&](XRNode n) { seen.push_back({n, true}); });
  ScopedSubscription b = XR::deviceDisconnected().Subscribe([&](XRNode n) { seen.push_back({n, false}); });
  h.SetButton(XRNode::RightHand, B::Trigger, true);
  EXPECT_FALSE(h.SetConnected(XRNode::LeftHand, true));  // one remote, still in the right hand
  // The right hand has to let go in one frame before the left can connect in the next, hence two
  // steps and two Polls.
  h.Then([](SimulatedHeadset& s) { s.SetConnected(XRNode::RightHand, false); });
  h.Then([](SimulatedHeadset& s) { s.SetConnected(XRNode::LeftHand, true); });
  XR::Poll();
  XR::Poll();
  EXPECT_FALSE(XR::GetDeviceAtXRNode(XRNode::RightHand).isValid());
  EXPECT_FALSE(XR::GetDeviceAtXRNode(XRNode::RightHand).GetButton(B::Trigger));
  EXPECT_TRUE(XR::GetDeviceAtXRNode(XRNode::LeftHand).isValid());
  // The press made on the right hand must not carry over to the remote when it reappears in the
  // left.
  EXPECT_FALSE(XR::GetDeviceAtXRNode(XRNode::LeftHand).GetButton(B::Trigger));
  EXPECT_EQ(seen, (std::vector<std::pair<XRNode, bool>>{{XRNode::RightHand, false}, {XRNode::LeftHand, true}}));
}

TEST_F(SimulatedHeadsetTest, LoadingByNameTakesEffectAtTheNextFrame) {
  XR::RegisterDevice("OpenVR", [] { return std::make_unique<SimulatedHeadset>("Oculus Rift S"); });
  // Both settings are made while no device is loaded; they must be remembered and handed to the
  // backend once it starts.
  XR::set_enabled(true);
  XR::set_eyeTextureResolutionScale(2.0f);
  // Registering a factory loads nothing by itself, even after a Poll.
  XR::Poll();
  EXPECT_EQ(XR::loadedDeviceName(), "");
  EXPECT_FALSE(XR::isDevicePresent());
  XR::LoadDeviceByName("OpenVR");
  EXPECT_EQ(XR::loadedDeviceName(), "");  // this frame is already sampled
  XR::Poll();
  EXPECT_EQ(XR::loadedDeviceName(), "OpenVR");
  auto* h = XR::loaded<SimulatedHeadset>();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(h->enabled());
  EXPECT_FLOAT_EQ(h->eyeScale(), 2.0f);
  XR::set_enabled(false);
  // With a backend loaded, the switch reaches it at once, without waiting for a Poll.
  EXPECT_FALSE(h->enabled());
  XR::LoadDeviceByName("");
  XR::Poll();
  EXPECT_EQ(XR::loadedDeviceName(), "");
  EXPECT_EQ(XR::loadedBackend(), nullptr);
}

TEST_F(SimulatedHeadsetTest, UnknownOrFailingDeviceStaysOnTheDesktopWithOneWarning) {
  struct Failing : XRBackend {
    bool Start() override {
      failure_ = "no headset";
      return false;
    }
    void Stop() override {}
    std::string model() const override { return "x"; }
    void Poll(XRFrameInput&) override {}
    // Claims a headset although Start fails, so the isDevicePresent check below would catch a
    // failed backend being left in place.
    bool isDevicePresent() const override { return true; }
  };
  XR::RegisterDevice("Broken", [] { return std::make_unique<Failing>(); });
  // The first name was never registered, the second has a factory whose backend refuses to start;
  // both must end the same way.
  for (const char* name : {"cardboard", "Broken"}) {
    SCOPED_TRACE(name);
    // A new capture for each name keeps the warning counts apart.
    Log::Capture log;
    XR::LoadDeviceByName(name);
    XR::Poll();
    // The second Poll shows that a failed load is not tried, or warned about, again each frame.
    XR::Poll();
    EXPECT_EQ(XR::loadedDeviceName(), "");
    EXPECT_FALSE(XR::isDevicePresent());
    EXPECT_EQ(log.Count(Log::Level::Warning), 1u);
  }
}

TEST_F(SimulatedHeadsetTest, DesktopHasNoNodesUnlessTheMouseStandsInForAController) {
  XR::Poll();
  EXPECT_FALSE(XR::GetDeviceAtXRNode(XRNode::Head).isValid());
  EXPECT_FALSE(XR::GetDeviceAtXRNode(XRNode::RightHand).isValid());
  XR::desktop().SetControllerSimulation(true);
  XR::Poll();
  auto right = XR::GetDeviceAtXRNode(XRNode::RightHand);
  EXPECT_TRUE(right.isValid());
  EXPECT_FALSE(XR::GetDeviceAtXRNode(XRNode::LeftHand).isValid());
  EXPECT_FALSE(right.GetButton(B::Trigger));

  // The mouse at the screen centre aims straight ahead of the view; the left button is the trigger.
  Input::Reset();
  Screen::SetSize(800, 600);
  XR::desktop().mouseSource().SetView({Vector3(0, 1.6f, 0), Quaternion::identity()});
  InputFeed::MouseMove({400, 300});
  InputFeed::MouseButton(0, true);
  // Order matters: the fed mouse events become current input here, and only then can Poll sample
  // them for the controller.
  Input::ApplyPending();
  XR::Poll();
  EXPECT_TRUE(right.GetButtonDown(B::Trigger));
  EXPECT_FLOAT_EQ(right.trigger(), 1.0f);
  Vector3 forward = right.pointerPose().rotation * Vector3(0, 0, 1);
  EXPECT_NEAR(forward.z, 1.0f, 1e-4f);
  // The pointer starts at the view's own position, so it keeps the 1.6 height given to SetView.
  EXPECT_FLOAT_EQ(right.pointerPose().position.y, 1.6f);
  // At the right edge it turns right by half the horizontal field of view.
  InputFeed::MouseMove({800, 300});
  Input::ApplyPending();
  XR::Poll();
  forward = right.pointerPose().rotation * Vector3(0, 0, 1);
  // A unit vector with x above 0.5 points more than 30 degrees to the right. The mouse stayed at
  // half the height, 300 of 600, so the ray must not tilt.
  EXPECT_GT(forward.x, 0.5f);
  EXPECT_NEAR(forward.y, 0.0f, 1e-4f);
  // The fixture's TearDown resets only XR, so the mouse state and screen size have to be cleared
  // here to keep them from later tests.
  Input::Reset();
  Screen::Reset();
}

}  // namespace
