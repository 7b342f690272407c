// The OpenXR backend for real through the Khronos loader, against the fake runtime of
// tests/support: session states, frames into both eye swapchains, controller input through the
// action set, scripted poses, session loss and exit, and the fall-back when no runtime answers.
// Built only with the OpenXR backend (the loader found at configure time).
#ifdef MORVEL_HAVE_OPENXR
#include <gtest/gtest.h>

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <openxr/openxr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics.h"
#include "engine/xr/XR.h"
#include "engine/xr/openxr/OpenXrBackend.h"
#include "support/FakeOpenXr.h"
#include "support/OffscreenGl.h"
#include "support/TestEngine.h"

namespace {

using namespace engine;
using testing_support::FakeOpenXr;

class OpenXrTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    gl = testing_support::OpenOffscreenGl(*engine, 160, 90);
    XR::Reset();
  }
  void TearDown() override {
    XR::Reset();  // the session's GL objects go while the context lives
    gl.renderer.reset();
    gl.window.reset();
    TestEngine::TearDown();
  }

  // Loads the OpenXR device, enables it and polls until the session is focused.
  OpenXrBackend& StartSession() {
    XR::LoadDeviceByName("OpenXR");
    XR::Poll();
    auto* b = XR::loaded<OpenXrBackend>();
    EXPECT_NE(b, nullptr);
    XR::set_enabled(true);
    for (int i = 0; i < 10 && (b->sessionStates().empty() || b->sessionStates().back() != XR_SESSION_STATE_FOCUSED); ++i)
      XR::Poll();
    return *b;
  }

  // Fills each eye's texture with one colour.
  static void ClearEyes(const Color32 (&colors)[2]) {
    XR::RenderFrame([&](int eye, const XREyeView& v) {
      GLuint fbo = 0;
      glGenFramebuffers(1, &fbo);
      glBindFramebuffer(GL_FRAMEBUFFER, fbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, v.colorTexture, 0);
      glViewport(0, 0, v.width, v.height);
      const Color32 c = colors[eye];
      glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glDeleteFramebuffers(1, &fbo);
    });
  }

  FakeOpenXr fake;
  testing_support::OffscreenGl gl;
};

TEST_F(OpenXrTest, SessionWalksItsStatesInOrderAndExitsCleanly) {
  OpenXrBackend& b = StartSession();
  EXPECT_EQ(b.sessionStates(), (std::vector<int>{XR_SESSION_STATE_IDLE, XR_SESSION_STATE_READY,
                                                 XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_VISIBLE,
                                                 XR_SESSION_STATE_FOCUSED}));
  EXPECT_TRUE(b.sessionRunning());
  EXPECT_EQ(XR::deviceModel(), "Fake Headset");
  EXPECT_TRUE(XR::isDevicePresent());
  // Bound to the context our window made current.
  EXPECT_EQ(std::string(fake.binding()), "egl");
  EXPECT_EQ(fake.boundContext(), eglGetCurrentContext());

  XR::set_enabled(false);  // asks the runtime to end the session
  for (int i = 0; i < 10 && b.hasSession(); ++i) XR::Poll();
  EXPECT_EQ(std::vector<int>(b.sessionStates().begin() + 5, b.sessionStates().end()),
            (std::vector<int>{XR_SESSION_STATE_VISIBLE, XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_STOPPING,
                              XR_SESSION_STATE_IDLE, XR_SESSION_STATE_EXITING}));
  EXPECT_FALSE(b.hasSession());
  EXPECT_EQ(fake.liveSessions(), 0);
  EXPECT_TRUE(XR::isDevicePresent());  // we ended it; the headset is still there
  EXPECT_FALSE(XR::RenderFrame([](int, const XREyeView&) { ADD_FAILURE() << "no frame without a session"; }));
  XR::LoadDeviceByName("");
  XR::Poll();
  EXPECT_EQ(fake.liveInstances(), 0);
}

TEST_F(OpenXrTest, AFrameFillsBothEyeSwapchains) {
  StartSession();
  const int before = fake.framesEnded();
  ClearEyes({Color32(255, 0, 0, 255), Color32(0, 0, 255, 255)});
  EXPECT_EQ(fake.framesEnded(), before + 1);
  EXPECT_EQ(fake.callOrderErrors(), 0);
  EXPECT_EQ(fake.lastLayerViews(), 2);
  const Color32 expected[2] = {Color32(255, 0, 0, 255), Color32(0, 0, 255, 255)};
  for (int eye = 0; eye < 2; ++eye) {
    int w = 0, h = 0;
    const uint8_t* px = nullptr;
    ASSERT_TRUE(fake.image(eye, &w, &h, &px)) << eye;
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 64);
    const uint8_t* mid = px + (static_cast<size_t>(h / 2) * w + w / 2) * 4;
    EXPECT_EQ(mid[0], expected[eye].r) << eye;
    EXPECT_EQ(mid[2], expected[eye].b) << eye;
  }
}

// A real runtime moves the session past READY only as the application runs its frame loop: the
// states come from our own frames, each waited, begun and ended in order, and the input of a
// frame is located at the time that frame will be shown.
TEST_F(OpenXrTest, TheSessionIsFocusedByOurOwnFramesAndInputIsLocatedAtTheirDisplayTime) {
  XR::LoadDeviceByName("OpenXR");
  XR::Poll();
  auto* b = XR::loaded<OpenXrBackend>();
  ASSERT_NE(b, nullptr);
  XR::set_enabled(true);
  XR::Poll();
  EXPECT_EQ(b->sessionStates(), (std::vector<int>{XR_SESSION_STATE_IDLE, XR_SESSION_STATE_READY}));
  EXPECT_EQ(fake.framesEnded(), 0);
  for (int i = 0; i < 10 && b->sessionStates().back() != XR_SESSION_STATE_FOCUSED; ++i) {
    XR::Poll();
    ClearEyes({Color32(0, 0, 0, 255), Color32(0, 0, 0, 255)});
  }
  ASSERT_EQ(b->sessionStates().back(), XR_SESSION_STATE_FOCUSED);
  EXPECT_GT(fake.framesEnded(), 0);
  EXPECT_EQ(fake.callOrderErrors(), 0);
  // This frame's head and controllers: at the display time the frame then ends with.
  XR::Poll();
  const long long located = fake.lastLocateTime();
  ClearEyes({Color32(0, 0, 0, 255), Color32(0, 0, 0, 255)});
  EXPECT_EQ(located, fake.lastEndedTime());
  // A frame the program did not draw still goes back before the next is waited.
  XR::Poll();
  XR::Poll();
  EXPECT_EQ(fake.callOrderErrors(), 0);
}

// The scene's origin is the floor. Whether the runtime has a STAGE space or only LOCAL (origin at
// the head), the head reads at its height above the floor and a hand 40 cm below it at 40 cm below,
// in the eyes' views as well.
TEST_F(OpenXrTest, HeadViewsAndHandsStandOnTheFloorWithOrWithoutAStageSpace) {
  struct Case {
    bool stage;
    int submittedSpace;
  };
  for (const Case& c : {Case{true, XR_REFERENCE_SPACE_TYPE_STAGE}, Case{false, XR_REFERENCE_SPACE_TYPE_LOCAL}}) {
    SCOPED_TRACE(c.stage ? "stage" : "local only");
    XR::Reset();
    fake.reset();
    fake.setStageSupported(c.stage ? 1 : 0);
    const float head[3] = {0, 1.6f, 0}, hand[3] = {0.1f, 1.2f, -0.3f}, identity[4] = {0, 0, 0, 1};
    fake.setPose("/user/head", head, identity);
    fake.setPose("/user/hand/right/input/grip/pose", hand, identity);
    fake.setPose("/user/hand/right/input/aim/pose", hand, identity);
    OpenXrBackend& b = StartSession();
    EXPECT_EQ(b.floorSpace(), c.stage);
    ClearEyes({Color32(0, 0, 0, 255), Color32(0, 0, 0, 255)});
    XR::Poll();
    EXPECT_NEAR(XR::GetDeviceAtXRNode(XRNode::Head).pose().position.y, 1.6f, 1e-4f);
    EXPECT_NEAR(XR::GetDeviceAtXRNode(XRNode::RightHand).pose().position.y, 1.2f, 1e-4f);
    EXPECT_NEAR(XR::GetDeviceAtXRNode(XRNode::RightHand).pointerPose().position.z, 0.3f, 1e-4f);
    ClearEyes({Color32(0, 0, 0, 255), Color32(0, 0, 0, 255)});
    EXPECT_EQ(fake.submittedSpace(), c.submittedSpace);
    float fov[4], position[3], orientation[4];
    ASSERT_TRUE(fake.submittedView(0, fov, position, orientation));
    // The submitted pose is in the layer's space; the view we drew stood at 1.6 m either way.
    EXPECT_NEAR(position[1], 1.6f, 1e-4f);
  }
}

// The compositor shows an sRGB image's values as they are: a mid grey drawn is a mid grey seen.
TEST_F(OpenXrTest, TheSwapchainIsSrgbSoDrawnValuesAreShownAsDrawn) {
  StartSession();
  ClearEyes({Color32(128, 64, 200, 255), Color32(128, 64, 200, 255)});
  EXPECT_EQ(fake.swapchainFormat(0), GL_SRGB8_ALPHA8);
  EXPECT_EQ(fake.swapchainFormat(1), GL_SRGB8_ALPHA8);
  int w = 0, h = 0;
  const uint8_t* px = nullptr;
  ASSERT_TRUE(fake.image(0, &w, &h, &px));
  const uint8_t* mid = px + (static_cast<size_t>(h / 2) * w + w / 2) * 4;
  EXPECT_NEAR(mid[0], 128, 2);
  EXPECT_NEAR(mid[1], 64, 2);
  EXPECT_NEAR(mid[2], 200, 2);
}

// A swapchain wait that fails after the image was acquired: that frame is lost, but the image goes
// back, so the next frame fills both eyes again (a kept image would leave the headset black).
TEST_F(OpenXrTest, AnImageWhoseWaitFailedGoesBackAndTheNextFrameIsDrawn) {
  StartSession();
  for (int eye = 0; eye < 2; ++eye) {
    SCOPED_TRACE(eye);
    fake.reset();
    // The left eye's wait fails once; for the right eye the left one's succeeds first.
    fake.failSwapchainWaits(1);
    if (eye == 1) {
      bool first = true;
      XR::Poll();
      EXPECT_FALSE(XR::RenderFrame([&](int e, const XREyeView&) {
        if (e == 0 && first) first = false, fake.failSwapchainWaits(1);
      }));
    } else {
      XR::Poll();
      EXPECT_FALSE(XR::RenderFrame([](int, const XREyeView&) {}));
    }
    XR::Poll();
    ClearEyes({Color32(255, 0, 0, 255), Color32(0, 0, 255, 255)});
    EXPECT_EQ(fake.lastLayerViews(), 2);
    int w = 0, h = 0;
    const uint8_t* px = nullptr;
    ASSERT_TRUE(fake.image(1, &w, &h, &px));
    EXPECT_EQ(px[(static_cast<size_t>(h / 2) * w + w / 2) * 4 + 2], 255);
  }
}

// A runtime that needs a newer OpenGL than the context has: no session, one warning that says so,
// and the device does not count as present (the shell then stays on the flat view).
TEST_F(OpenXrTest, AnOpenGlVersionBelowTheRuntimesMinimumMakesNoSessionAndNoHeadset) {
  fake.setMinGlVersion(9, 0);
  XR::LoadDeviceByName("OpenXR");
  XR::Poll();
  auto* b = XR::loaded<OpenXrBackend>();
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(XR::isDevicePresent());
  Log::Capture log;
  XR::set_enabled(true);
  EXPECT_FALSE(b->hasSession());
  EXPECT_EQ(fake.liveSessions(), 0);
  EXPECT_EQ(log.Count(Log::Level::Warning), 1u);
  EXPECT_TRUE(log.Contains("OpenGL 9.0"));
  EXPECT_FALSE(XR::isDevicePresent());
}

TEST_F(OpenXrTest, EyeTextureScaleSizesTheSwapchains) {
  XR::set_eyeTextureResolutionScale(2.0f);
  StartSession();
  ClearEyes({Color32(255, 0, 0, 255), Color32(0, 0, 255, 255)});
  int w = 0, h = 0;
  const uint8_t* px = nullptr;
  ASSERT_TRUE(fake.image(1, &w, &h, &px));
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 128);
}

TEST_F(OpenXrTest, ButtonsReachTheLayerThroughTheActionSet) {
  struct Case {
    const char* profile;
    const char* source;
    XRNode node;
    XRButton button;
  };
  const Case cases[] = {
      {"/interaction_profiles/oculus/touch_controller", "/user/hand/right/input/a/click", XRNode::RightHand, XRButton::Primary},
      {"/interaction_profiles/oculus/touch_controller", "/user/hand/right/input/b/click", XRNode::RightHand, XRButton::Secondary},
      {"/interaction_profiles/oculus/touch_controller", "/user/hand/left/input/menu/click", XRNode::LeftHand, XRButton::Menu},
      {"/interaction_profiles/oculus/touch_controller", "/user/hand/left/input/thumbstick/touch", XRNode::LeftHand, XRButton::Primary2DAxisTouch},
      {"/interaction_profiles/oculus/go_controller", "/user/hand/right/input/back/click", XRNode::RightHand, XRButton::Secondary},
      {"/interaction_profiles/oculus/go_controller", "/user/hand/right/input/trigger/click", XRNode::RightHand, XRButton::Trigger},
      {"/interaction_profiles/htc/vive_controller", "/user/hand/right/input/trackpad/click", XRNode::RightHand, XRButton::Primary2DAxisClick},
      {"/interaction_profiles/khr/simple_controller", "/user/hand/left/input/select/click", XRNode::LeftHand, XRButton::Trigger},
      // The headsets of the other device profiles: Pico, Vive Focus (Wave), desktop headsets.
      {"/interaction_profiles/bytedance/pico4_controller", "/user/hand/right/input/a/click", XRNode::RightHand, XRButton::Primary},
      {"/interaction_profiles/bytedance/pico4_controller", "/user/hand/left/input/menu/click", XRNode::LeftHand, XRButton::Menu},
      {"/interaction_profiles/bytedance/pico_neo3_controller", "/user/hand/right/input/b/click", XRNode::RightHand, XRButton::Secondary},
      {"/interaction_profiles/htc/vive_focus3_controller", "/user/hand/right/input/b/click", XRNode::RightHand, XRButton::Secondary},
      {"/interaction_profiles/htc/vive_focus3_controller", "/user/hand/left/input/squeeze/click", XRNode::LeftHand, XRButton::Grip},
      {"/interaction_profiles/valve/index_controller", "/user/hand/right/input/a/click", XRNode::RightHand, XRButton::Primary},
      {"/interaction_profiles/microsoft/motion_controller", "/user/hand/left/input/menu/click", XRNode::LeftHand, XRButton::Menu},
  };
  StartSession();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    fake.reset();
    fake.setProfile(c.profile);
    XR::Poll();
    auto device = XR::GetDeviceAtXRNode(c.node);
    ASSERT_TRUE(device.isValid());
    EXPECT_FALSE(device.GetButton(c.button));
    fake.setBool(c.source, 1);
    XR::Poll();
    EXPECT_TRUE(device.GetButtonDown(c.button));
    XR::Poll();
    EXPECT_TRUE(device.GetButton(c.button));
    EXPECT_FALSE(device.GetButtonDown(c.button));
    fake.setBool(c.source, 0);
    XR::Poll();
    EXPECT_TRUE(device.GetButtonUp(c.button));
  }
  // Analogue values and the stick.
  fake.reset();
  fake.setFloat("/user/hand/right/input/trigger/value", 0.8f);
  fake.setFloat("/user/hand/right/input/squeeze/value", 0.3f);
  fake.setVec2("/user/hand/right/input/thumbstick", 0.5f, -0.25f);
  XR::Poll();
  auto right = XR::GetDeviceAtXRNode(XRNode::RightHand);
  EXPECT_FLOAT_EQ(right.trigger(), 0.8f);
  EXPECT_TRUE(right.GetButton(XRButton::Trigger));
  EXPECT_FLOAT_EQ(right.grip(), 0.3f);
  EXPECT_FALSE(right.GetButton(XRButton::Grip));
  EXPECT_FLOAT_EQ(right.primary2DAxis().x, 0.5f);
  EXPECT_FLOAT_EQ(right.primary2DAxis().y, -0.25f);
  // A controller that goes away reads invalid and raises the disconnection.
  int lost = 0;
  ScopedSubscription sub = XR::deviceDisconnected().Subscribe([&](XRNode n) { lost += n == XRNode::LeftHand; });
  fake.setConnected("/user/hand/left", 0);
  XR::Poll();
  EXPECT_FALSE(XR::GetDeviceAtXRNode(XRNode::LeftHand).isValid());
  EXPECT_EQ(lost, 1);
}

TEST_F(OpenXrTest, AScriptedAimPoseCastsARayThatHitsACollider) {
  auto* box = SceneObject::Create("Target");
  box->transform().set_position(Vector3(0.2f, 1.4f, 3.0f));
  box->AddComponent<BoxCollider>();
  StartSession();
  // OpenXR space: the hand at (0.2, 1.4, 0) looking down -Z, which is our +Z.
  const float position[3] = {0.2f, 1.4f, 0.0f}, forward[4] = {0, 0, 0, 1};
  fake.setPose("/user/hand/right/input/aim/pose", position, forward);
  const float head[3] = {0, 1.6f, 0};
  fake.setPose("/user/head", head, forward);
  ClearEyes({Color32(0, 0, 0, 255), Color32(0, 0, 0, 255)});  // gives the runtime's display time
  XR::Poll();
  auto right = XR::GetDeviceAtXRNode(XRNode::RightHand);
  XRPose aim = right.pointerPose();
  EXPECT_NEAR(aim.position.z, 0.0f, 1e-5f);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Ray(aim.position, aim.rotation * Vector3(0, 0, 1)), hit));
  EXPECT_EQ(hit.sceneObject(), box);
  EXPECT_NEAR(hit.distance, 2.5f, 1e-3f);
  EXPECT_NEAR(XR::GetDeviceAtXRNode(XRNode::Head).pose().position.y, 1.6f, 1e-5f);
  // Turned 90 degrees to the left (about +Y in OpenXR), the ray misses.
  const float left[4] = {0, 0.7071068f, 0, 0.7071068f};
  fake.setPose("/user/hand/right/input/aim/pose", position, left);
  ClearEyes({Color32(0, 0, 0, 255), Color32(0, 0, 0, 255)});
  XR::Poll();
  aim = right.pointerPose();
  Vector3 dir = aim.rotation * Vector3(0, 0, 1);
  EXPECT_NEAR(dir.x, -1.0f, 1e-4f);
  EXPECT_FALSE(Physics::Raycast(Ray(aim.position, dir), hit));
}

// Out of the headset's sight a controller stays connected and its buttons work, but the runtime
// locates neither of its poses: it stays where it was last seen (not at the floor's origin), and
// moves again once seen.
TEST_F(OpenXrTest, AControllerOutOfSightStaysWhereItWasLastSeen) {
  StartSession();
  const float at[3] = {0.2f, 1.4f, -0.3f}, ahead[4] = {0, 0, 0, 1};
  fake.setPose("/user/hand/right/input/aim/pose", at, ahead);
  fake.setPose("/user/hand/right/input/grip/pose", at, ahead);
  ClearEyes({Color32(0, 0, 0, 255), Color32(0, 0, 0, 255)});
  XR::Poll();
  auto right = XR::GetDeviceAtXRNode(XRNode::RightHand);
  ASSERT_TRUE(right.isValid());
  const Vector3 seen = right.pose().position, aimed = right.pointerPose().position;
  EXPECT_NEAR(seen.y, 1.4f, 1e-4f);
  EXPECT_NEAR(seen.z, 0.3f, 1e-4f);
  fake.setTracked("/user/hand/right", 0);
  fake.setBool("/user/hand/right/input/a/click", 1);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    ClearEyes({Color32(0, 0, 0, 255), Color32(0, 0, 0, 255)});
    XR::Poll();
    EXPECT_TRUE(right.isValid());
    EXPECT_TRUE(right.GetButton(XRButton::Primary)) << "its buttons still work";
    EXPECT_LT((right.pose().position - seen).magnitude(), 1e-5f) << right.pose().position;
    EXPECT_LT((right.pointerPose().position - aimed).magnitude(), 1e-5f);
  }
  const float moved[3] = {-0.1f, 1.2f, -0.4f};
  fake.setPose("/user/hand/right/input/grip/pose", moved, ahead);
  fake.setTracked("/user/hand/right", 1);
  ClearEyes({Color32(0, 0, 0, 255), Color32(0, 0, 0, 255)});
  XR::Poll();
  EXPECT_NEAR(right.pose().position.x, -0.1f, 1e-4f);
}

TEST_F(OpenXrTest, AHandWithoutAControllerIsATrackedHandWithPinches) {
  StartSession();
  // Joints in OpenXR space: the thumb tip 1 cm from the index tip, the other tips 10 cm away.
  std::vector<float> joints(26 * 3, 0.0f);
  auto put = [&](XRHandJoint j, float x, float y, float z) {
    float* p = &joints[static_cast<size_t>(j) * 3];
    p[0] = x, p[1] = y, p[2] = z;
  };
  put(XRHandJoint::Palm, -0.2f, 1.2f, -0.3f);
  put(XRHandJoint::IndexProximal, -0.2f, 1.2f, -0.35f);
  put(XRHandJoint::ThumbTip, -0.15f, 1.2f, -0.4f);
  put(XRHandJoint::IndexTip, -0.15f, 1.21f, -0.4f);
  put(XRHandJoint::MiddleTip, -0.15f, 1.3f, -0.4f);
  put(XRHandJoint::RingTip, -0.15f, 1.3f, -0.4f);
  put(XRHandJoint::LittleTip, -0.15f, 1.3f, -0.4f);
  fake.setConnected("/user/hand/left", 0);
  fake.setHand("/user/hand/left", 1, 1, joints.data());
  fake.setHand("/user/hand/right", 1, 1, joints.data());  // the right controller wins over it
  ClearEyes({Color32(0, 0, 0, 255), Color32(0, 0, 0, 255)});
  XR::Poll();
  auto left = XR::GetDeviceAtXRNode(XRNode::LeftHand);
  ASSERT_TRUE(left.isValid());
  EXPECT_TRUE(left.isHandTracked());
  EXPECT_FALSE(XR::GetDeviceAtXRNode(XRNode::RightHand).isHandTracked());
  EXPECT_TRUE(left.jointsValid());
  EXPECT_NEAR(left.joint(XRHandJoint::Palm).position.z, 0.3f, 1e-5f);  // our +Z is OpenXR's -Z
  EXPECT_FLOAT_EQ(left.GetFingerPinchStrength(XRFinger::Index), 1.0f);
  EXPECT_TRUE(left.GetFingerIsPinching(XRFinger::Thumb));
  EXPECT_FLOAT_EQ(left.GetFingerPinchStrength(XRFinger::Middle), 0.0f);
  EXPECT_EQ(left.trackingConfidence(), XRTrackingConfidence::High);
  EXPECT_NEAR(left.pointerPose().position.z, 0.35f, 1e-5f);
  // Joints only estimated: low confidence; the hand going away: the node goes invalid.
  fake.setHand("/user/hand/left", 1, 0, nullptr);
  XR::Poll();
  EXPECT_EQ(left.trackingConfidence(), XRTrackingConfidence::Low);
  fake.setHand("/user/hand/left", 0, 0, nullptr);
  XR::Poll();
  EXPECT_FALSE(left.isValid());
  EXPECT_EQ(fake.liveHandTrackers(), 2);
  XR::Reset();
  EXPECT_EQ(fake.liveHandTrackers(), 0);
}

TEST_F(OpenXrTest, SessionLossAndRuntimeExitEndTheSessionCleanly) {
  for (bool loss : {true, false}) {
    SCOPED_TRACE(loss ? "loss" : "exit");
    XR::Reset();
    OpenXrBackend& b = StartSession();
    ASSERT_TRUE(b.sessionRunning());
    Log::Capture log;
    if (loss)
      fake.loseSession();
    else
      fake.requestExit();
    for (int i = 0; i < 10 && b.hasSession(); ++i) XR::Poll();
    EXPECT_FALSE(b.hasSession());
    EXPECT_EQ(fake.liveSessions(), 0);
    EXPECT_EQ(b.sessionStates().back(), loss ? XR_SESSION_STATE_LOSS_PENDING : XR_SESSION_STATE_EXITING);
    EXPECT_FALSE(XR::isDevicePresent());
    EXPECT_FALSE(XR::GetDeviceAtXRNode(XRNode::RightHand).isValid());
    EXPECT_FALSE(XR::RenderFrame([](int, const XREyeView&) {}));
    EXPECT_EQ(log.Count(Log::Level::Warning), loss ? 1u : 0u);
    // Enabling again makes a new session.
    XR::set_enabled(false);
    XR::set_enabled(true);
    for (int i = 0; i < 10 && !b.sessionRunning(); ++i) XR::Poll();
    EXPECT_TRUE(b.sessionRunning());
  }
}

TEST_F(OpenXrTest, WithoutARuntimeTheDesktopStaysWithOneWarning) {
  const std::string missing = (std::filesystem::temp_directory_path() /
                               ("morvel-no-runtime-" + std::to_string(::getpid()) + ".json")).string();
  struct Case {
    const char* what;
    bool fakeFails;
  };
  for (const Case& c : {Case{"no manifest", false}, Case{"runtime refuses", true}}) {
    SCOPED_TRACE(c.what);
    XR::Reset();
    if (c.fakeFails)
      fake.failInstance(1);
    else
      setenv("XR_RUNTIME_JSON", missing.c_str(), 1);
    Log::Capture log;
    XR::LoadDeviceByName("OpenVR");
    XR::Poll();
    XR::Poll();
    EXPECT_EQ(XR::loadedDeviceName(), "");
    EXPECT_EQ(XR::loadedBackend(), nullptr);
    EXPECT_FALSE(XR::isDevicePresent());
    EXPECT_EQ(log.Count(Log::Level::Warning), 1u);
    EXPECT_TRUE(log.Contains("OpenVR"));
    setenv("XR_RUNTIME_JSON", MORVEL_FAKE_OPENXR_MANIFEST, 1);
    fake.failInstance(0);
  }
}

}  // namespace

#endif  // MORVEL_HAVE_OPENXR
