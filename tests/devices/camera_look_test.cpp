// Look control of the centre camera: touch-drag yaw by the profile's speed, mouse-drag look with
// the pitch held short of the poles, and phone VR in and out with the container always there.
#include <gtest/gtest.h>

#include "engine/ui/EventInterfaces.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/Config.h"
#include "devices/CameraScript.h"
#include "devices/DeviceSettings.h"
#include "devices/IInteractable3D.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"

namespace {

using engine::SceneObject;
using engine::Vector3;

// Degrees about the vertical: 0 looks along +z and 90 along +x, as atan2(1, 0) gives for a forward
// of (1, 0, 0). The result jumps from 180 to -180 behind the viewer, so tests that may cross that
// seam compare through std::remainder(..., 360).
float YawOf(const Vector3& forward) { return std::atan2(forward.x, forward.z) * 180.0f / 3.14159265f; }
// Degrees above the horizon, positive upwards. Rounding can leave forward.y slightly beyond 1,
// where asin gives NaN, hence the clamp.
float PitchOf(const Vector3& forward) { return std::asin(std::clamp(forward.y, -1.0f, 1.0f)) * 180.0f / 3.14159265f; }

// Each test calls Use itself instead of relying on SetUp, because the profile differs per test and
// some tests must set the gyroscope or the settings before the camera exists.
class CameraLookTest : public ::testing::Test {
 protected:
  // The profile goes in before the camera component is created, so the component never runs under
  // another one. The single step gives it its first frame; rig and camera are null until this has
  // run.
  void Use(std::unique_ptr<devices::DeviceSettings> profile) {
    devices::DeviceSettings::SetCurrentForTests(std::move(profile));
    rig = SceneObject::Create("Rig");
    auto* cameraObject = SceneObject::Create("Camera", &rig->transform());
    camera = cameraObject->AddComponent<devices::CameraScript>();
    engine.Step(1.0f / 60);
  }
  // Input and the current profile are reached through static calls and outlive the fixture, so a
  // held button or a profile left here would leak into the next test.
  void TearDown() override {
    engine::Input::Reset();
    devices::DeviceSettings::ResetCurrent();
  }
  Vector3 Forward() const { return camera->transform().forward(); }

  engine::Engine engine;
  // Plain pointers into the scene, set by Use; the fixture does not delete them.
  SceneObject* rig = nullptr;
  devices::CameraScript* camera = nullptr;
};

TEST_F(CameraLookTest, TheContainerExistsWithoutGyroscopeLook) {
  Use(std::make_unique<devices::AndroidDeviceSettings>("Android"));
  ASSERT_TRUE(camera->cameraContainer);
  // The container is put in as the rig's parent, while CameraRig goes on pointing at the rig
  // itself.
  EXPECT_EQ(rig->transform().parent(), &camera->cameraContainer->transform());
  EXPECT_EQ(camera->CameraRig.get(), rig);
}

TEST_F(CameraLookTest, HundredPixelsOfTouchDragTurnByTheProfileSpeed) {
  struct Case {
    const char* name;
    std::unique_ptr<devices::DeviceSettings> profile;
    float yaw;
  };
  Case phone{"phone", std::make_unique<devices::AndroidDeviceSettings>("Android"), 20};
  Use(std::move(phone.profile));
  const float before = YawOf(Forward());
  // The finger goes down in a frame of its own, so the next frame's move is a clean 100 px, from x
  // 200 to x 300.
  engine::InputFeed::TouchInput(0, engine::InputFeed::TouchEvent::Down, {200, 300});
  engine.Step(1.0f / 60);
  engine::InputFeed::TouchInput(0, engine::InputFeed::TouchEvent::Move, {300, 300});
  engine.Step(1.0f / 60);
  camera->UpdateLook();
  EXPECT_NEAR(YawOf(Forward()) - before, phone.yaw, 0.01f);
  // yRotation holds the yaw gathered from touch, here the same 20 degrees as the view's turn.
  EXPECT_NEAR(camera->yRotation, 20, 0.01f);
  // The turn persists when the finger rests.
  engine.Step(1.0f / 60);
  // No move was fed since the last frame, so this update must add nothing; applying the old 100 px
  // again would read 40.
  camera->UpdateLook();
  EXPECT_NEAR(YawOf(Forward()) - before, 20, 0.01f);
}

TEST_F(CameraLookTest, DesktopMouseDragTurnsByThreeTimesTheAxes) {
  Use(std::make_unique<devices::WindowsDeviceSettings>("LinuxPlayer"));
  const float before = YawOf(Forward());
  // The pointer settles at its start before the press. Without this frame the jump to (100, 100)
  // could count as part of the drag.
  engine::InputFeed::MouseMove({100, 100});
  engine.Step(1.0f / 60);
  engine::InputFeed::MouseButton(0, true);
  engine.Step(1.0f / 60);
  camera->UpdateLook();
  // 100 px right and 50 px up: the axes read 10 and 5.
  engine::InputFeed::MouseMove({200, 150});
  engine.Step(1.0f / 60);
  camera->UpdateLook();
  // Three times the horizontal axis: 3 * 10 = 30 degrees.
  EXPECT_NEAR(YawOf(Forward()) - before, 30, 0.05f);
  // Moving the mouse up makes pitch() negative: 3 * 5 = 15 degrees, stored as -15.
  EXPECT_NEAR(camera->pitch(), -15, 0.01f);
  // Released: moving the mouse no longer turns the view.
  engine::InputFeed::MouseButton(0, false);
  // The release gets its own frame before the mouse moves again. The 200 px that follow would add
  // 60 degrees if the button still counted as held.
  engine.Step(1.0f / 60);
  camera->UpdateLook();
  engine::InputFeed::MouseMove({400, 150});
  engine.Step(1.0f / 60);
  camera->UpdateLook();
  EXPECT_NEAR(YawOf(Forward()) - before, 30, 0.05f);
}

TEST_F(CameraLookTest, AFastClickLeavesNothingHeldToTurnTheView) {
  Use(std::make_unique<devices::WindowsDeviceSettings>("LinuxPlayer"));
  const engine::Vector3 before = Forward();
  engine::InputFeed::MouseMove({100, 100});
  engine.Step(1.0f / 60);
  camera->UpdateLook();
  // Press and release within one frame.
  engine::InputFeed::MouseButton(0, true);
  engine::InputFeed::MouseButton(0, false);
  engine.Step(1.0f / 60);
  camera->UpdateLook();
  // Each 100 px step would turn the view by about 30 degrees if the click had left the button
  // held, far above the tolerance below.
  for (float x : {200.0f, 300.0f, 400.0f}) {
    engine::InputFeed::MouseMove({x, 160});
    engine.Step(1.0f / 60);
    camera->UpdateLook();
  }
  EXPECT_LT((Forward() - before).magnitude(), 1e-4f);
}

TEST_F(CameraLookTest, PitchStopsShortOfThePoles) {
  Use(std::make_unique<devices::MacDeviceSettings>("OSXPlayer"));
  // Four steps of 30 ask for 120 degrees, past the pole, so the clamp has to act on the
  // accumulated pitch and not on a single step.
  for (float step : {30.0f, 30.0f, 30.0f, 30.0f}) camera->RotateBy(0, step);
  EXPECT_FLOAT_EQ(camera->pitch(), devices::CameraScript::MaxPitch);
  // asin cannot show a flip by itself, since a view tipped to 100 degrees also reads as 80; the
  // sign of forward.z tells the two apart.
  EXPECT_LT(std::fabs(PitchOf(Forward())), 90.0f);
  EXPECT_GT(Forward().z, 0);  // still facing forward, not flipped over the top
  // One oversized step must stop at the opposite limit too.
  camera->RotateBy(0, -500);
  EXPECT_FLOAT_EQ(camera->pitch(), -devices::CameraScript::MaxPitch);
  EXPECT_GT(Forward().z, 0);
}

TEST_F(CameraLookTest, LookingAroundKeepsTheEyeWhereItIs) {
  Use(std::make_unique<devices::MacDeviceSettings>("OSXPlayer"));
  // The eye stands above the rig's origin, as in the application's rig.
  camera->transform().set_localPosition({0, 1.6f, 0});
  // Taken after the camera is raised by 1.6. If the look turned about the rig's origin, a 60
  // degree tilt alone would carry the eye 1.6 units away.
  const engine::Vector3 eye = camera->transform().position();
  // The turns add up from one pass to the next: the yaw goes through 0, 45, 15 and 25 degrees, so
  // any drift of the eye would add up as well.
  for (auto [yaw, pitch] : {std::pair{0.0f, 60.0f}, {45.0f, 0.0f}, {-30.0f, -80.0f}, {10.0f, 89.0f}}) {
    camera->RotateBy(yaw, pitch);
    EXPECT_LT((camera->transform().position() - eye).magnitude(), 1e-4f) << yaw << "," << pitch;
  }
}

TEST_F(CameraLookTest, PhoneVRRoundTripKeepsTheHeadingAndClearsTheFlag) {
  Use(std::make_unique<devices::AndroidDeviceSettings>("Android"));
  camera->RotateBy(40, 10);
  // The heading is read before entering VR, as it is what the VR view has to take over.
  const float heading = camera->CamRotation();
  camera->EnterMobileVR();
  EXPECT_TRUE(devices::DeviceSettings::Current().IsMobileVR());
  EXPECT_NEAR(std::remainder(YawOf(Forward()) - heading, 360.0f), 0, 0.05f);
  // Only the heading is carried into VR; the 10 degrees of pitch set above are dropped.
  EXPECT_NEAR(PitchOf(Forward()), 0, 0.05f);
  camera->ExitMobileVR();
  EXPECT_FALSE(devices::DeviceSettings::Current().IsMobileVR());
  // After leaving, the container stands at a yaw of 90 degrees; the remainder accepts 90 and -270
  // alike.
  EXPECT_NEAR(std::remainder(camera->cameraContainer->transform().eulerAngles().y - 90, 360.0f), 0, 0.05f);
}

// Gyroscope look on a phone: the start direction is kept through calibration, turning the phone
// about the vertical turns the view as much, and a touch drag adds its yaw on top and keeps it.
TEST_F(CameraLookTest, GyroscopeLookKeepsTheStartDirectionAndAddsTheTouchYaw) {
  // Support and attitude are fed before Use, so the camera finds a working gyroscope in its first
  // frame.
  engine::InputFeed::SetGyroscopeSupported(true);
  // The phone held upright (its attitude in the gyroscope's own frame: z up).
  const engine::Quaternion upright = engine::Quaternion::AngleAxis(90, {1, 0, 0});
  engine::InputFeed::GyroAttitude(upright);
  Use(std::make_unique<devices::AndroidDeviceSettings>("Android"));
  // One frame is a step followed by the look update, in the order the other look tests use.
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      engine.Step(1.0f / 60);
      camera->UpdateLook();
    }
  };
  ASSERT_TRUE(camera->gyroscopeStarted());
  EXPECT_TRUE(engine::Input::gyroEnabled());
  // 75 frames are 1.25 s: 60 pass in the wait and 15 are left for calibration and following.
  frames(75);  // the 1 s wait, the calibration frame, and some following
  // A forward.y below 0.5 means within 30 degrees of the horizon. It is an ASSERT because yaw
  // means little for a view near the vertical.
  ASSERT_LT(std::fabs(Forward().y), 0.5f) << "the upright phone looks at the horizon";
  const float start = camera->_initialYAngle;
  EXPECT_NEAR(std::remainder(YawOf(Forward()) - start, 360.0f), 0, 0.5f);
  EXPECT_FLOAT_EQ(camera->_smoothing, 0.2f);

  // A quarter turn of the phone about the vertical: the view follows by smoothing.
  engine::InputFeed::GyroAttitude(engine::Quaternion::AngleAxis(30, {0, 0, 1}) * upright);
  // The 30 degrees are multiplied on the left of the upright attitude, so they turn about the
  // gyroscope frame's z axis and not the phone's own. One second of frames lets the smoothing
  // catch up.
  frames(60);
  // The absolute value checks the size of the turn only, not its direction.
  EXPECT_NEAR(std::fabs(std::remainder(YawOf(Forward()) - start, 360.0f)), 30, 0.5f);
  // A new base, so the drag is measured apart from the phone's own turn.
  const float turned = YawOf(Forward());

  // 100 px of drag: 20 degrees more, kept after the finger rests.
  engine::InputFeed::TouchInput(0, engine::InputFeed::TouchEvent::Down, {200, 300});
  frames(1);
  engine::InputFeed::TouchInput(0, engine::InputFeed::TouchEvent::Move, {300, 300});
  frames(1);
  engine::InputFeed::TouchInput(0, engine::InputFeed::TouchEvent::Up, {300, 300});
  frames(60);
  // Only the touch yaw is kept here; the phone's 30 degrees do not show in it.
  EXPECT_NEAR(camera->yRotation, 20, 0.01f);
  EXPECT_NEAR(std::remainder(YawOf(Forward()) - turned, 360.0f), 20, 0.5f);
}

TEST_F(CameraLookTest, NoGyroscopeLookWhenTheSettingIsOff) {
  engine::InputFeed::SetGyroscopeSupported(true);
  app::PlayerSettings settings;
  // The gyroscope is reported as supported, so the setting alone keeps the look off.
  settings.EnableGyroscope = false;
  app::Config::set_settings(settings);
  Use(std::make_unique<devices::AndroidDeviceSettings>("Android"));
  EXPECT_FALSE(camera->gyroscopeStarted());
  EXPECT_FALSE(engine::Input::gyroEnabled());
  // TearDown does not reset the configuration, so the changed settings are dropped here.
  app::Config::Reset();
}

// Records the callbacks by name in the order they arrive, so one comparison checks both which came
// and when.
class Clickable : public engine::Component, public devices::IInteractable3D {
 public:
  std::vector<std::string> calls;
  void OnPointerEnter3D() override { calls.push_back("enter"); }
  void OnPointerLeave3D() override { calls.push_back("leave"); }
  void OnClick3D(bool clickUp) override { calls.push_back(clickUp ? "click+up" : "click"); }
  void OnMouseUp3D() override { calls.push_back("up"); }
};

TEST_F(CameraLookTest, AMouseClickRayHitsAColliderAndClicksItsTarget) {
  Use(std::make_unique<devices::WindowsDeviceSettings>("LinuxPlayer"));
  camera->sceneObject()->AddComponent<engine::Camera>();
  auto* topic = SceneObject::Create("Topic");
  auto* target = topic->AddComponent<Clickable>();
  // The collider sits on a child and the handler on its parent, so the ray's hit has to be passed
  // up to reach the target.
  auto* part = SceneObject::Create("Part", &topic->transform());
  part->transform().set_position({0, 0, 5});
  part->AddComponent<engine::BoxCollider>();
  const engine::Vector2 centre(engine::Screen::width() / 2.0f, engine::Screen::height() / 2.0f);
  auto frame = [&] {
    engine.Step(1.0f / 60);
    camera->UpdateMouseRay();
  };
  engine::InputFeed::MouseMove(centre);
  frame();
  engine::InputFeed::MouseButton(0, true);
  frame();
  // CurrentHit is the object with the collider, not the parent that handles the click.
  EXPECT_EQ(camera->CurrentHit.get(), part);
  engine::InputFeed::MouseButton(0, false);
  frame();
  engine::InputFeed::MouseMove({1, 1});
  frame();
  // The mouse reports press and release apart, as "click" and then "up"; "leave" comes only once
  // the pointer has moved to the corner.
  EXPECT_EQ(target->calls, (std::vector<std::string>{"enter", "click", "up", "leave"}));
}

// Counts clicks from the engine's own pointer events, a different route from the IInteractable3D
// callbacks that Clickable records.
class PressCounter : public engine::Component, public engine::IPointerClickHandler {
 public:
  int clicks = 0;
  void OnPointerClick(engine::PointerEventData&) override { ++clicks; }
};

// A bubble opens on a press and a release in place; a drag that starts on it only turns the view.
TEST_F(CameraLookTest, ADragThatStartsOnABubbleOpensNothing) {
  Use(std::make_unique<devices::WindowsDeviceSettings>("LinuxPlayer"));
  camera->sceneObject()->AddComponent<engine::Camera>();
  auto* bubble = SceneObject::Create("Bubble");
  bubble->transform().set_position({0, 0, 5});
  bubble->AddComponent<engine::BoxCollider>();
  auto* counter = bubble->AddComponent<PressCounter>();
  const engine::Vector2 centre(engine::Screen::width() / 2.0f, engine::Screen::height() / 2.0f);
  auto frame = [&] {
    engine.Step(1.0f / 60);
    camera->UpdateLook();
  };
  engine::InputFeed::MouseMove(centre);
  frame();
  engine::InputFeed::MouseButton(0, true);
  frame();
  engine::InputFeed::MouseButton(0, false);
  frame();
  EXPECT_EQ(counter->clicks, 1);
  // Pressed on it, dragged a little (the view turns), released back over it.
  const engine::Vector3 forward = Forward();
  engine::InputFeed::MouseButton(0, true);
  frame();
  // 30 px is about 9 degrees of yaw at the desktop speed, enough to show that the drag turned the
  // view.
  engine::InputFeed::MouseMove(centre + engine::Vector2(30, 0));
  frame();
  EXPECT_GT((Forward() - forward).magnitude(), 1e-3f);
  // Back at the centre the view has turned back too, so the release lands on the bubble again.
  // Only the drag in between tells this from a click.
  engine::InputFeed::MouseMove(centre);
  frame();
  engine::InputFeed::MouseButton(0, false);
  frame();
  // Still the one click from the press in place.
  EXPECT_EQ(counter->clicks, 1);
}

TEST_F(CameraLookTest, ATapClicksButASlideOffOnlyHoversAndLeaves) {
  Use(std::make_unique<devices::AndroidDeviceSettings>("Android"));
  camera->sceneObject()->AddComponent<engine::Camera>();
  auto* topic = SceneObject::Create("Topic");
  topic->transform().set_position({0, 0, 5});
  topic->AddComponent<engine::BoxCollider>();
  auto* target = topic->AddComponent<Clickable>();
  const engine::Vector2 centre(engine::Screen::width() / 2.0f, engine::Screen::height() / 2.0f);
  using E = engine::InputFeed::TouchEvent;
  auto frame = [&] {
    engine.Step(1.0f / 60);
    camera->UpdateTouchRay();
  };
  engine::InputFeed::TouchInput(0, E::Down, centre);
  frame();
  engine::InputFeed::TouchInput(0, E::Up, centre);
  frame();
  // The extra frame has no finger on the screen, which gives the target its "leave".
  frame();
  // A tap delivers press and release in one call with clickUp true, so there is no separate "up"
  // as with the mouse.
  EXPECT_EQ(target->calls, (std::vector<std::string>{"enter", "click+up", "leave"}));
  target->calls.clear();
  engine::InputFeed::TouchInput(0, E::Down, centre);
  frame();
  // Sliding to the corner takes the finger off the target before it lifts, so the release clicks
  // nothing.
  engine::InputFeed::TouchInput(0, E::Move, {1, 1});
  frame();
  engine::InputFeed::TouchInput(0, E::Up, {1, 1});
  frame();
  EXPECT_EQ(target->calls, (std::vector<std::string>{"enter", "leave"}));
}

}  // namespace
