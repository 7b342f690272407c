// Controller and hand pointers of a simulated Quest inside a launched experience: the Go-Go reach
// table, grab and release of a grabbable object with its layer kept out of the rays while held,
// the tracked hand's held-back release, the line, gaze mode and the 30 s watchdog.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppFixture.h"
#include "content/storage/MediaHelper.h"
#include "devices/GazeStatusHandler.h"
#include "devices/IGrabbable3D.h"
#include "devices/VRGoGoScript.h"
#include "devices/VRMagnetScript.h"
#include "engine/json/Json.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/LineRenderer.h"
#include "engine/xr/XR.h"
#include "engine/xr/simulated/SimulatedHeadset.h"
#include "model/DocumentJson.h"
#include "player/ExperienceScript.h"

namespace {

using devices::VRControllerTypeEnum;
using engine::SceneObject;
using engine::Vector3;
using engine::XRNode;

// A grab handler as the player's 3D objects have one. Like theirs for a tracked Go-Go hand, it
// can hold a release back until the hand has been open for more than 14 frames.
class Grabbable : public engine::Component, public devices::IGrabbable3D {
 public:
  std::vector<std::string> log;
  bool holdForOpenHand = false;
  engine::Transform* controller = nullptr;
  bool CanBeGrabbed() const override { return true; }
  void Grab(engine::Transform* c) override {
    controller = c;
    log.push_back("grab");
  }
  void Ungrab(bool force) override {
    auto* pointer = controller ? controller->GetComponent<devices::VRControllerScript>() : nullptr;
    if (!force && holdForOpenHand && pointer && pointer->numberFrameUngrip <= 14) {
      pointer->ungrabDelayed = true;
      log.push_back("held");
      return;
    }
    if (pointer) pointer->ungrabDelayed = false;
    controller = nullptr;
    log.push_back(force ? "ungrab forced" : "ungrab");
  }
  void Hover() override { log.push_back("hover"); }
  void Unhover() override { log.push_back("unhover"); }
};

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(MORVEL_SOURCE_DIR) + "/tests/fixtures/experiences/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class PointersTest : public app_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    engine::XR::Reset();
    devices::DeviceSettings::SetCurrentForTests(std::make_unique<devices::OculusQuestDeviceSettings>("Android"));
    engine::XR::RegisterDevice("Sim", [] { return std::make_unique<engine::SimulatedHeadset>("Oculus Quest"); });
    engine::XR::LoadDeviceByName("Sim");
    engine::XR::Poll();
    headset = engine::XR::loaded<engine::SimulatedHeadset>();
    ASSERT_NE(headset, nullptr);
    // A rig of our own, away from the experience's tags.
    rig = SceneObject::Create("TestRig");
    rig->transform().set_position({20, 0, 0});
    head = SceneObject::Create("Head", &rig->transform());
    head->transform().set_localPosition({0, 1.6f, 0});
  }
  void TearDown() override {
    engine::XR::Reset();
    AppFixture::TearDown();
  }
  void LaunchExperience() {
    Launch();
    auto doc = std::make_shared<model::ExperienceEssentials>(
        engine::json::Read<model::ExperienceEssentials>(Fixture("stored-pic360.json")));
    auto write = content::StorageHelper::WriteExperienceDataAsync("exp-stored", "en", doc);
    ASSERT_TRUE(StepUntilReal([&] { return write.IsCompleted(); }));
    const std::string sky = content::MediaHelper::GetLocalPath(
        "exp-stored", "en", model::ResourceType::Pic360, "sky360", devices::DeviceSettings::Current().UseHiddenFileExtenstion());
    std::ofstream(sky, std::ios::binary) << Fixture("sky360.png");
    main()->LaunchExperience("exp-stored", "en", false);
    auto* player = app::Config::experienceScript.get();
    ASSERT_TRUE(StepUntilReal([&] { return player->IsRunning() || player->LastError.has_value(); }));
    ASSERT_TRUE(app::Config::InExperience());
  }
  Grabbable* Cube(Vector3 at, int layer = 5) {
    auto* cube = SceneObject::Create("Cube");
    cube->transform().set_position(at);
    cube->transform().set_localScale({0.1f, 0.1f, 0.1f});
    cube->layer = layer;
    cube->AddComponent<engine::BoxCollider>();
    return cube->AddComponent<Grabbable>();
  }
  template <typename T>
  T* Pointer(VRControllerTypeEnum type, Vector3 at) {
    auto* o = SceneObject::Create("Pointer");
    o->transform().set_position(at);
    auto* p = o->AddComponent<T>();
    p->type = type;
    p->_gazeStatusHandler = scene.gaze;
    return p;
  }
  void HandAt(XRNode node, Vector3 local) {
    engine::XRPose pose;
    pose.position = local;
    headset->SetPose(node, pose);
  }

  engine::SimulatedHeadset* headset = nullptr;
  SceneObject* rig = nullptr;
  SceneObject* head = nullptr;
};

TEST_F(PointersTest, GoGoDistanceTable) {
  struct Row {
    float real, D, k, virtualCm;
  };
  for (const Row& r : std::vector<Row>{{30, 40, 0.8f, 30}, {40, 40, 0.8f, 40}, {50, 40, 0.8f, 130},
                                       {44, 45, 0.5f, 44}, {65, 45, 0.5f, 265}, {100, 45, 0.5f, 1612.5f}}) {
    SCOPED_TRACE(r.real);
    EXPECT_NEAR(devices::VRGoGoScript::GoGoDistance(r.real, r.D, r.k), r.virtualCm, 1e-3f);
  }
}

TEST_F(PointersTest, TheVirtualHandReachesFromTheHeadAndTurnsWithTheRig) {
  headset->SetHandTracking(true);
  LaunchExperience();
  auto* hand = Pointer<devices::VRGoGoHandScript>(VRControllerTypeEnum::HandTrackingRight, {20, 1.6f, 0});
  hand->Rig = rig;
  hand->Head = head;
  auto* controller = Pointer<devices::VRGoGoControllerScript>(VRControllerTypeEnum::HandLeft, {20, 1.6f, 0});
  controller->Rig = rig;
  controller->Head = head;
  struct Row {
    float localZ, rigYaw;
    Vector3 right, left;  // the hand's and the controller-driven hand's place
  };
  for (const Row& r : std::vector<Row>{{0.3f, 0, {20, 1.6f, 0.3f}, {20, 1.6f, 0.3f}},
                                       {0.5f, 0, {20, 1.6f, 1.3f}, {20, 1.6f, 0.625f}},
                                       {0.65f, 90, {20 + 0.65f + 0.8f * 25 * 25 / 100, 1.6f, 0}, {22.65f, 1.6f, 0}}}) {
    SCOPED_TRACE(r.localZ);
    rig->transform().set_rotation(engine::Quaternion::Euler(0, r.rigYaw, 0));
    HandAt(XRNode::RightHand, {0, 1.6f, r.localZ});
    HandAt(XRNode::LeftHand, {0, 1.6f, r.localZ});
    Step();
    EXPECT_LT((hand->transform().position() - r.right).magnitude(), 1e-3f) << hand->transform().position();
    EXPECT_LT((controller->transform().position() - r.left).magnitude(), 1e-3f) << controller->transform().position();
  }
}

TEST_F(PointersTest, AQuestControllerGrabsAndReleasesAndTheObjectGetsItsLayerBack) {
  LaunchExperience();
  Grabbable* cube = Cube({20, 1.6f, 2});
  auto* pointer = Pointer<devices::VRMagnetControllerScript>(VRControllerTypeEnum::OculusQuestRight, {20, 1.6f, 0});
  Step(2);
  EXPECT_EQ(pointer->CurrentHit.get(), cube->sceneObject());
  // The line goes from the start point to the hit, the sphere sits there.
  EXPECT_LT((pointer->line->GetPosition(1) - Vector3(20, 1.6f, 1.95f)).magnitude(), 1e-3f);
  EXPECT_TRUE(pointer->PointerSphere->activeSelf());
  headset->SetTrigger(XRNode::RightHand, 1);
  Step();
  EXPECT_EQ(cube->log, (std::vector<std::string>{"hover", "grab"}));
  EXPECT_EQ(cube->controller, &pointer->transform());
  EXPECT_EQ(cube->sceneObject()->layer, 2);
  EXPECT_TRUE(pointer->gripTriggered);
  EXPECT_FALSE(pointer->line->enabled());
  Step(3);  // held: its own ray passes through it
  EXPECT_EQ(pointer->CurrentHit.get(), nullptr);
  headset->SetTrigger(XRNode::RightHand, 0);
  Step();
  EXPECT_EQ(cube->log.back(), "ungrab");
  EXPECT_EQ(cube->sceneObject()->layer, 5);
  EXPECT_FALSE(pointer->gripTriggered);
  EXPECT_EQ(pointer->GrabbedHit.get(), nullptr);
  Step();
  EXPECT_EQ(pointer->CurrentHit.get(), cube->sceneObject());
}

TEST_F(PointersTest, ATrackedHandsReleaseIsHeldBackAndTheObjectStaysOutOfTheRays) {
  headset->SetHandTracking(true);
  headset->SetConfidence(XRNode::RightHand, engine::XRTrackingConfidence::High);
  LaunchExperience();
  HandAt(XRNode::RightHand, {0, 1.6f, 0.5f});
  Grabbable* cube = Cube({20, 1.6f, 1.3f}, 0);
  cube->holdForOpenHand = true;
  auto* hand = Pointer<devices::VRGoGoHandScript>(VRControllerTypeEnum::HandTrackingRight, {20, 1.6f, 0});
  hand->Rig = rig;
  hand->Head = head;
  Step(2);
  ASSERT_EQ(hand->CurrentHit.get(), cube->sceneObject());
  headset->SetPinch(XRNode::RightHand, engine::XRFinger::Index, 1);
  Step();
  ASSERT_EQ(cube->log.back(), "grab");
  headset->SetPinch(XRNode::RightHand, engine::XRFinger::Index, 0);
  for (int frame = 1; frame <= 14; ++frame) {
    Step();
    EXPECT_EQ(hand->numberFrameUngrip, frame);
    EXPECT_TRUE(hand->ungrabDelayed);
    EXPECT_TRUE(hand->gripTriggered);
    EXPECT_EQ(cube->sceneObject()->layer, 2) << frame;
  }
  Step();
  EXPECT_EQ(cube->log.back(), "ungrab");
  EXPECT_FALSE(hand->ungrabDelayed);
  EXPECT_FALSE(hand->gripTriggered);
  EXPECT_EQ(cube->sceneObject()->layer, 0);
  EXPECT_EQ(std::count(cube->log.begin(), cube->log.end(), "held"), 14);
}

TEST_F(PointersTest, ForceUngripLetsGoOfAHeldBackRelease) {
  headset->SetHandTracking(true);
  LaunchExperience();
  HandAt(XRNode::RightHand, {0, 1.6f, 0.5f});
  Grabbable* cube = Cube({20, 1.6f, 1.3f}, 0);
  cube->holdForOpenHand = true;
  auto* hand = Pointer<devices::VRGoGoHandScript>(VRControllerTypeEnum::HandTrackingRight, {20, 1.6f, 0});
  hand->Rig = rig;
  hand->Head = head;
  Step(2);
  headset->SetPinch(XRNode::RightHand, engine::XRFinger::Middle, 1);
  Step();
  headset->SetPinch(XRNode::RightHand, engine::XRFinger::Middle, 0);
  Step(3);
  ASSERT_TRUE(hand->ungrabDelayed);
  hand->ForceUngrip();
  EXPECT_EQ(cube->log.back(), "ungrab forced");
  EXPECT_FALSE(hand->gripTriggered);
  EXPECT_FALSE(hand->ungrabDelayed);
  EXPECT_EQ(cube->sceneObject()->layer, 0);
}

TEST_F(PointersTest, GazeModeHidesThePointerAndATriggerPressEndsIt) {
  LaunchExperience();
  auto* pointer = Pointer<devices::VRMagnetControllerScript>(VRControllerTypeEnum::OculusQuestRight, {20, 1.6f, 0});
  pointer->Model = SceneObject::Create("Model", &pointer->transform());
  Step();
  EXPECT_TRUE(pointer->line->enabled());
  // Nothing ahead: the line ends 100 m along the ray from its start.
  EXPECT_LT((pointer->line->GetPosition(1) - Vector3(20, 1.6f, 100)).magnitude(), 1e-3f) << pointer->line->GetPosition(1);
  scene.gaze->EnableGaze();
  Step();
  EXPECT_FALSE(pointer->line->enabled());
  EXPECT_FALSE(pointer->ApplyVisibilityRule());
  headset->SetTrigger(XRNode::RightHand, 1);
  Step();
  EXPECT_FALSE(scene.gaze->IsGazeEnabled());
  Step();
  EXPECT_TRUE(pointer->line->enabled());
}

TEST_F(PointersTest, InTheMenusOnlyTheRightQuestControllerShowsALine) {
  Launch();
  auto* right = Pointer<devices::VRMagnetControllerScript>(VRControllerTypeEnum::OculusQuestRight, {0, 1, 0});
  auto* left = Pointer<devices::VRMagnetControllerScript>(VRControllerTypeEnum::OculusQuestLeft, {0, 1, 0});
  Step(2);
  EXPECT_TRUE(right->line->enabled());
  EXPECT_FALSE(left->line->enabled());
  headset->SetConnected(XRNode::RightHand, false);
  Step();
  EXPECT_FALSE(right->ApplyVisibilityRule());
}

TEST_F(PointersTest, AControllerHiddenByAGrabShowsItselfAgainAfterThirtySeconds) {
  LaunchExperience();
  auto* pointer = Pointer<devices::VRMagnetControllerScript>(VRControllerTypeEnum::OculusQuestRight, {20, 1.6f, 0});
  pointer->Model = SceneObject::Create("Model", &pointer->transform());
  Step();
  pointer->SetGrabControllerVisibility();
  EXPECT_TRUE(pointer->hideController);
  EXPECT_FALSE(pointer->Model->activeSelf());
  ASSERT_TRUE(pointer->securityHiding);
  EXPECT_TRUE(pointer->securityHiding->armed());
  for (int i = 0; i < 29 * 10; ++i) engine->Step(0.1f);
  EXPECT_TRUE(pointer->hideController);
  for (int i = 0; i < 15; ++i) engine->Step(0.1f);
  EXPECT_FALSE(pointer->hideController);
  EXPECT_TRUE(pointer->Model->activeSelf());
  // A release that comes in time disarms it.
  pointer->SetGrabControllerVisibility();
  pointer->SetUngrabControllerVisibility();
  EXPECT_FALSE(pointer->securityHiding->armed());
}

}  // namespace
