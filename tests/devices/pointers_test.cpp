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
#include "devices/IInteractable.h"
#include "devices/OculusGlue.h"
#include "engine/model3d/TestGlb.h"
#include "engine/render/Mesh.h"
#include "player/objects/GrabbableObjectHandler.h"
#include "player/objects/Interaction3DHandler.h"
#include "devices/VRGoGoScript.h"
#include "devices/VRMagnetScript.h"
#include "engine/json/Json.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/LineRenderer.h"
#include "engine/xr/XR.h"
#include "engine/xr/simulated/SimulatedHeadset.h"
#include "model/DocumentJson.h"
#include "player/ExperienceScript.h"
#include "support/StoredExperience.h"

namespace {

using devices::VRControllerTypeEnum;
using engine::SceneObject;
using engine::Vector3;
using engine::XRNode;

// A grab handler that records what the pointer asks. Like the player's for a tracked Go-Go hand
// with a drop candidate, it can hold a release back until the hand has been open for more than 14
// frames.
class Grabbable : public player::GrabbableObjectHandler {
 public:
  // Calls in the order the pointer made them: "grab", "held", "ungrab" or "ungrab forced". Tests
  // read the last entry for the latest outcome and count the "held" ones.
  std::vector<std::string> log;
  // Off by default, so a release goes through on the first request; the tests of the tracked
  // hand's delay switch it on.
  bool holdForOpenHand = false;
  // The transform that holds the object, null while nothing does. It is borrowed from the pointer.
  engine::Transform* controller = nullptr;
  bool CanBeGrabbed() const override { return true; }
  // The base class does the real grab first; the override only notes who took the object and logs
  // it.
  void Grab(engine::Transform* c) override {
    GrabbableObjectHandler::Grab(c);
    controller = c;
    log.push_back("grab");
  }
  // A release that is held back returns before the base call, so the object stays grabbed and its
  // controller stays set. The limit is inclusive: with 14 open frames it is still held, with 15 it
  // goes. A forced release, or one with no pointer to ask, skips the wait.
  void Ungrab(bool force) override {
    player::IGrabPointer* pointer = controllerScript();
    if (!force && holdForOpenHand && pointer && pointer->numberFrameUngrip() <= 14) {
      pointer->set_ungrabDelayed(true);
      log.push_back("held");
      return;
    }
    // The delay flag is cleared on every release that goes through, forced or not, so the pointer
    // does not go on treating the release as pending.
    if (pointer) pointer->set_ungrabDelayed(false);
    GrabbableObjectHandler::Ungrab(force);
    controller = nullptr;
    log.push_back(force ? "ungrab forced" : "ungrab");
  }
};

// Reads the file in binary mode so the same helper serves JSON and PNG alike. The stream is not
// checked: a file that cannot be opened gives an empty string.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(MORVEL_SOURCE_DIR) + "/tests/fixtures/experiences/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the app against a simulated Quest. A test places its own pointers, moves hands and triggers
// through the headset, steps frames and looks at the pointer, the object and its layer. Pointers
// must be made after LaunchExperience, which switches off the pointers it finds in the scene.
class PointersTest : public app_test::AppFixture {
 protected:
  // The order matters: XR is reset first so no device is left over, the Quest settings are in
  // place before anything asks for them, and the simulated device is registered before it is
  // loaded by name.
  void SetUp() override {
    AppFixture::SetUp();
    engine::XR::Reset();
    devices::DeviceSettings::SetCurrentForTests(std::make_unique<devices::OculusQuestDeviceSettings>("Android"));
    engine::XR::RegisterDevice("Sim", [] { return std::make_unique<engine::SimulatedHeadset>("Oculus Quest"); });
    engine::XR::LoadDeviceByName("Sim");
    engine::XR::Poll();
    // XR owns the device the factory built; this pointer is borrowed and must not be used after
    // the reset in TearDown.
    headset = engine::XR::loaded<engine::SimulatedHeadset>();
    ASSERT_NE(headset, nullptr);
    // A rig of our own, away from the experience's tags.
    rig = SceneObject::Create("TestRig");
    // With the head 1.6 m up, its world position is (20, 1.6, 0), the point from which most tests
    // aim along +z.
    rig->transform().set_position({20, 0, 0});
    head = SceneObject::Create("Head", &rig->transform());
    head->transform().set_localPosition({0, 1.6f, 0});
  }
  // The simulated device goes before the app it served is taken down.
  void TearDown() override {
    engine::XR::Reset();
    AppFixture::TearDown();
  }
  // Brings the app from start to a running experience: stores the document, puts its media on
  // disk, launches it and waits. The files have to exist before the launch, and handMode has to be
  // set before this call, since it is read only here.
  void LaunchExperience(const std::string& document = Fixture("stored-pic360.json"), const std::string& id = "exp-stored") {
    Launch();
    if (handMode) app::Config::UpdateSettings([](app::PlayerSettings& s) { s.HandMode = true; });
    auto doc = std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(document));
    // The write is asynchronous, so frames are stepped until it has finished; only then are media
    // added and the experience launched.
    auto write = content::StorageHelper::WriteExperienceDataAsync(id, "en", doc);
    ASSERT_TRUE(StepUntilReal([&] { return write.IsCompleted(); }));
    const std::string sky = content::MediaHelper::GetLocalPath(
        "exp-stored", "en", model::ResourceType::Pic360, "sky360", devices::DeviceSettings::Current().UseHiddenFileExtenstion());
    // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
    // before the launch reads them.
    std::ofstream(sky, std::ios::binary) << Fixture("sky360.png");
    // A cube model for 3D tags.
    testglb::Builder b;
    int material = b.Material("Paint", {0.9f, 0.5f, 0.2f, 1});
    // The cube is 0.4 m wide, so its faces lie 0.2 m from its centre; the tracked hand test places
    // its hand by that.
    int mesh = b.Mesh(*engine::Mesh::CreateCube(0.4f), material, "Cube");
    int node = b.Node({{"name", "Cube"}, {"mesh", mesh}});
    // The file gets one scene with the cube's node as its root, and the next line selects that
    // scene by its index.
    b.doc["scenes"] = {{{"nodes", {node}}}};
    b.doc["scene"] = 0;
    const auto glb = b.Build();
    std::ofstream(content::MediaHelper::GetLocalPath(id, "en", model::ResourceType::Object3D, "cube",
                                                     devices::DeviceSettings::Current().UseHiddenFileExtenstion()),
                  std::ios::binary)
        .write(reinterpret_cast<const char*>(glb.data()), static_cast<std::streamsize>(glb.size()));
    testing_support::CompleteStoredMedia(id, "en", doc, Fixture("sky360.png"));
    main()->LaunchExperience(id, "en", false);
    auto* player = app::Config::experienceScript.get();
    // Waiting for an error as well lets a failed load end the wait at once, and the next line then
    // prints its message.
    ASSERT_TRUE(StepUntilReal([&] { return player->IsRunning() || player->LastError.has_value(); }));
    ASSERT_FALSE(player->LastError.has_value()) << *player->LastError;
    ASSERT_TRUE(app::Config::InExperience());
    // The scene rig's own pointers hear the same simulated hands: only the test's pointers run.
    if (auto* handler = main()->OVRCamera->GetComponent<devices::OculusControllerHandler>()) handler->set_enabled(false);
    // Every pointer present at this moment is switched off, which is why a test adds its own only
    // after the launch.
    for (auto* p : engine->scene().FindObjectsOfType<devices::VRControllerScript>()) p->sceneObject()->SetActive(false);
  }
  // One world with one grabbable 3D tag.
  static std::string BoxExperience() {
    // The media name "cube" has to match the name under which LaunchExperience stores the model,
    // and the interaction type "Grab" is what the grab tests rely on.
    return R"({"experience":{"id":"exp-3d","Title":"3D","Worlds":[{"Id":"w","Type":"Void","Topics":[)"
           R"({"Id":"box","Type":"Object3D","Media":"cube","InteractionType":"Grab","Position":"0,1.6,-3"}]}]},)"
           R"("resourceManifest":{"resources":{"Object3D":[{"type":"Object3D","Name":"cube","Hash":null,)"
           R"("SizeInBytes":0,"DurationInMs":0,"AnimationConfigurations":[]}]}}})";
  }
  // Waits until the 3D tag's handler is in the scene, then lets the tag finish growing so its
  // position and size are settled. It returns a value, so it can only use EXPECT; callers check
  // for null themselves.
  player::Interaction3DHandler* BoxHandler() {
    player::Interaction3DHandler* h = nullptr;
    EXPECT_TRUE(StepUntilReal([&] {
      Step();
      h = engine->scene().FindObjectOfType<player::Interaction3DHandler>();
      return h != nullptr;
    }));
    Step(60);  // grown
    return h;
  }
  // At a scale of 0.1 the box reaches 5 cm from its centre, so a cube at z = 2 is hit at z = 1.95.
  // The default layer is 5 rather than 0 so that a test can tell a restored layer from one merely
  // reset to 0.
  Grabbable* Cube(Vector3 at, int layer = 5) {
    auto* cube = SceneObject::Create("Cube");
    cube->transform().set_position(at);
    cube->transform().set_localScale({0.1f, 0.1f, 0.1f});
    cube->layer = layer;
    cube->AddComponent<engine::BoxCollider>();
    return cube->AddComponent<Grabbable>();
  }
  // Type and gaze handler are set after the component is added, so no frame may be stepped in
  // between. The type decides which simulated hand the pointer follows.
  template <typename T>
  T* Pointer(VRControllerTypeEnum type, Vector3 at) {
    auto* o = SceneObject::Create("Pointer");
    o->transform().set_position(at);
    auto* p = o->AddComponent<T>();
    p->type = type;
    p->_gazeStatusHandler = scene.gaze;
    return p;
  }
  // The position is in the rig's space: {0, 1.6, 0.3} with the test rig at x = 20 means (20, 1.6,
  // 0.3) in the world. The pose takes effect with the next step.
  void HandAt(XRNode node, Vector3 local) {
    engine::XRPose pose;
    pose.position = local;
    headset->SetPose(node, pose);
  }

  bool handMode = false;  // the HandMode setting for the launch
  engine::SimulatedHeadset* headset = nullptr;
  SceneObject* rig = nullptr;
  SceneObject* head = nullptr;
};

// Distances are in centimetres. Up to D the hand stays where it is; beyond it the reach is real +
// k * (real - D)^2. For 50 cm with D = 40 and k = 0.8 that is 50 + 0.8 * 100 = 130; for 65 cm with
// D = 45 and k = 0.5 it is 65 + 0.5 * 400 = 265.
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

// The two scripts stretch differently: the tracked hand follows the table's D = 40 and k = 0.8,
// the controller-driven one D = 45 and k = 0.5. At 50 cm the first reaches 130 cm, the second 50 +
// 0.5 * 25 = 62.5 cm; at 30 cm both stay put.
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
    // A yaw of 90 degrees turns the rig's forward from +z to +x, so the last row expects the reach
    // in x. The head sits on the rig's axis and does not move.
    rig->transform().set_rotation(engine::Quaternion::Euler(0, r.rigYaw, 0));
    HandAt(XRNode::RightHand, {0, 1.6f, r.localZ});
    HandAt(XRNode::LeftHand, {0, 1.6f, r.localZ});
    Step();
    EXPECT_LT((hand->transform().position() - r.right).magnitude(), 1e-3f) << hand->transform().position();
    EXPECT_LT((controller->transform().position() - r.left).magnitude(), 1e-3f) << controller->transform().position();
  }
}

// Without a head of its own the virtual hand reaches from the scene's centre eye, which follows
// the tracked head: seated (the head at 1.2 m), a hand 50 cm ahead of it goes 62.5 cm out at the
// head's height, not measured from a standing eye.
TEST_F(PointersTest, TheVirtualHandReachesFromTheTrackedHeadOfTheScenesRig) {
  LaunchExperience();
  // Rig and Head are left unset on purpose here, which makes the script fall back to the scene's
  // own.
  auto* controller = Pointer<devices::VRGoGoControllerScript>(VRControllerTypeEnum::HandLeft, {0, 0, 0});
  engine::XRPose seated;
  seated.position = {0, 1.2f, 0};
  headset->SetPose(XRNode::Head, seated);
  HandAt(XRNode::LeftHand, {0, 1.2f, 0.5f});
  Step(2);
  engine::Transform& rig = main()->OVRCamera->transform();
  // The eye is checked before the hand, so a head that is not followed shows up as such and not
  // just as a wrong reach. Both expected points go through the rig's transform, so the test does
  // not depend on where the rig stands.
  EXPECT_LT((main()->OVRCenterCamera->transform().position() - rig.TransformPoint({0, 1.2f, 0})).magnitude(), 1e-3f)
      << "the centre eye does not follow the head";
  EXPECT_LT((controller->transform().position() - rig.TransformPoint({0, 1.2f, 0.625f})).magnitude(), 1e-3f)
      << controller->transform().position();
}

// Follows one full grab: aim, press, hold, release, aim again. While held the cube is on layer 2,
// which the pointer's ray passes through; the release has to bring back layer 5, or the cube could
// not be hit as before.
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
  EXPECT_EQ(cube->log, (std::vector<std::string>{"grab"}));
  EXPECT_EQ(cube->controller, &pointer->transform());
  EXPECT_EQ(cube->sceneObject()->layer, 2);
  EXPECT_TRUE(pointer->gripTriggered);
  // The line goes off while something is held.
  EXPECT_FALSE(pointer->line->enabled());
  Step(3);  // held: its own ray passes through it
  EXPECT_EQ(pointer->CurrentHit.get(), nullptr);
  headset->SetTrigger(XRNode::RightHand, 0);
  Step();
  EXPECT_EQ(cube->log.back(), "ungrab");
  EXPECT_EQ(cube->sceneObject()->layer, 5);
  EXPECT_FALSE(pointer->gripTriggered);
  EXPECT_EQ(pointer->GrabbedHit.get(), nullptr);
  // The ray finds the cube again only after a further frame, once its layer is back.
  Step();
  EXPECT_EQ(pointer->CurrentHit.get(), cube->sceneObject());
}

TEST_F(PointersTest, ATrackedHandsReleaseIsHeldBackAndTheObjectStaysOutOfTheRays) {
  headset->SetHandTracking(true);
  headset->SetConfidence(XRNode::RightHand, engine::XRTrackingConfidence::High);
  LaunchExperience();
  HandAt(XRNode::RightHand, {0, 1.6f, 0.5f});
  // The real hand is 50 cm from the head, which the Go-Go reach turns into 130 cm, so the cube at
  // z = 1.3 lies right at the virtual hand.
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
  // The pointer asks for the release again in each open frame and is turned down each time. Until
  // it succeeds the grip counts as closed and the cube keeps layer 2, so no ray can pick up an
  // object that is still in the hand.
  for (int frame = 1; frame <= 14; ++frame) {
    Step();
    EXPECT_EQ(hand->numberFrameUngrip(), frame);
    EXPECT_TRUE(hand->ungrabDelayed);
    EXPECT_TRUE(hand->gripTriggered);
    EXPECT_EQ(cube->sceneObject()->layer, 2) << frame;
  }
  // The fifteenth open frame is past the limit of 14, so this request goes through.
  Step();
  EXPECT_EQ(cube->log.back(), "ungrab");
  EXPECT_FALSE(hand->ungrabDelayed);
  EXPECT_FALSE(hand->gripTriggered);
  EXPECT_EQ(cube->sceneObject()->layer, 0);
  // One "held" for each of the 14 frames shows that the pointer repeats its request and does not
  // wait for a callback.
  EXPECT_EQ(std::count(cube->log.begin(), cube->log.end(), "held"), 14);
}

// The player's own handlers: a Quest controller takes the 3D tag's model with the magnet reach
// and lets it glide back; a tracked Go-Go hand's release waits for the hand to stay open.
TEST_F(PointersTest, AQuestControllerAndATrackedHandGrabThroughThePlayersHandlers) {
  LaunchExperience(BoxExperience(), "exp-3d");
  player::Interaction3DHandler* handler = BoxHandler();
  ASSERT_NE(handler, nullptr);
  const Vector3 at = handler->GetTransformToMove()->position();
  // The pointer stands 2 m in front of the model, so the grab has a distance to bridge.
  auto* pointer = Pointer<devices::VRMagnetControllerScript>(VRControllerTypeEnum::OculusQuestRight, at - Vector3(0, 0, 2));
  pointer->transform().LookAt(at);
  Step(2);
  ASSERT_NE(pointer->CurrentHit.get(), nullptr);
  SceneObject* model = pointer->CurrentHit.get();
  // The ray hits the model's own object, while the handler sits on a parent; the layer is
  // therefore checked on the model and the grab on the handler.
  EXPECT_EQ(model->GetComponentInParent<player::Interaction3DHandler>(), handler);
  headset->SetTrigger(XRNode::RightHand, 1);
  Step();
  EXPECT_EQ(handler->GrabbingController(), &pointer->transform());
  EXPECT_EQ(model->layer, 2);
  // The controller is registered in the frame of the press, but isGrabbed turns true only when the
  // object has arrived, so this needs up to 300 frames.
  ASSERT_TRUE(StepUntil([&] { return handler->isGrabbed; }, 300)) << "the object glides to the hand";
  EXPECT_TRUE(pointer->hideController) << "the magnet controller hides while it holds";
  headset->SetTrigger(XRNode::RightHand, 0);
  Step();
  EXPECT_EQ(handler->GrabbingController(), nullptr);
  EXPECT_EQ(model->layer, 0);
  EXPECT_FALSE(pointer->gripTriggered);
  EXPECT_FALSE(pointer->hideController);
  // The way back is a glide too, hence the wait and the tolerance of 1 cm.
  ASSERT_TRUE(StepUntil([&] { return (handler->GetTransformToMove()->position() - at).magnitude() < 0.01f; }, 300))
      << "it glides back to where it was";
}

TEST_F(PointersTest, ATrackedGoGoHandsReleaseWaitsForFifteenOpenFrames) {
  // Has to come before LaunchExperience, which writes the setting before it starts the experience.
  handMode = true;
  headset->SetHandTracking(true);
  LaunchExperience(BoxExperience(), "exp-3d");
  player::Interaction3DHandler* handler = BoxHandler();
  ASSERT_NE(handler, nullptr);
  // The real hand close to the head, touching the model's near face (the cube is 0.4 m).
  const Vector3 at = handler->GetTransformToMove()->position();
  // This puts the head 0.3 m in front of the model's centre. The hand, 5 cm ahead of the head, is
  // then 0.25 m from the centre and 5 cm from the near face. At 5 cm the reach is not stretched,
  // being well under 40 cm.
  rig->transform().set_position(at - Vector3(0, 1.6f, 0.3f));
  HandAt(XRNode::RightHand, {0, 1.6f, 0.05f});
  auto* hand = Pointer<devices::VRGoGoHandScript>(VRControllerTypeEnum::HandTrackingRight, at);
  hand->Rig = rig;
  hand->Head = head;
  Step(2);
  ASSERT_NE(hand->CurrentHit.get(), nullptr);
  SceneObject* model = hand->CurrentHit.get();
  headset->SetPinch(XRNode::RightHand, engine::XRFinger::Index, 1);
  Step();
  EXPECT_EQ(handler->GrabbingController(), &hand->transform());
  headset->SetPinch(XRNode::RightHand, engine::XRFinger::Index, 0);
  // Here the player's own handler does the holding back, not the recording one, and it has to keep
  // the same count: 14 open frames still hold, the next one lets go.
  Step(14);
  EXPECT_EQ(handler->GrabbingController(), &hand->transform()) << "an open hand holds on for a while";
  EXPECT_TRUE(hand->ungrabDelayed);
  EXPECT_TRUE(hand->gripTriggered);
  EXPECT_EQ(model->layer, 2) << "still out of the rays";
  Step();
  EXPECT_EQ(handler->GrabbingController(), nullptr);
  EXPECT_FALSE(hand->ungrabDelayed);
  EXPECT_FALSE(hand->gripTriggered);
  EXPECT_EQ(model->layer, 0);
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
  // The middle finger's pinch grips as well as the index finger's does.
  headset->SetPinch(XRNode::RightHand, engine::XRFinger::Middle, 1);
  Step();
  headset->SetPinch(XRNode::RightHand, engine::XRFinger::Middle, 0);
  // Three open frames are well inside the limit of 14, so the release is certainly pending when it
  // is forced.
  Step(3);
  ASSERT_TRUE(hand->ungrabDelayed);
  // The forced release bypasses the wait, and its effect is checked without another step: it
  // happens within the call.
  hand->ForceUngrip();
  EXPECT_EQ(cube->log.back(), "ungrab forced");
  EXPECT_FALSE(hand->gripTriggered);
  EXPECT_FALSE(hand->ungrabDelayed);
  EXPECT_EQ(cube->sceneObject()->layer, 0);
}

// Leaving or restarting the experience lets go of what the pointers hold.
TEST_F(PointersTest, RestartingOrLeavingTheExperienceLetsGoOfWhatAPointerHolds) {
  LaunchExperience();
  Grabbable* cube = Cube({20, 1.6f, 2});
  auto* pointer = Pointer<devices::VRMagnetControllerScript>(VRControllerTypeEnum::OculusQuestRight, {20, 1.6f, 0});
  Step(2);
  // Presses the trigger and makes sure the cube really is held, so that the checks after a restart
  // or an exit cannot pass on an empty hand.
  auto grip = [&] {
    headset->SetTrigger(XRNode::RightHand, 1);
    Step();
    ASSERT_TRUE(pointer->gripTriggered);
    ASSERT_EQ(cube->log.back(), "grab");
  };
  grip();
  auto* player = app::Config::experienceScript.get();
  // The pointer has let go by the time Restart returns; no frame is stepped before the checks.
  player->Restart();
  EXPECT_EQ(cube->log.back(), "ungrab forced");
  EXPECT_FALSE(pointer->gripTriggered);
  EXPECT_EQ(pointer->GrabbedHit.get(), nullptr);
  EXPECT_EQ(cube->sceneObject()->layer, 5);
  // The trigger is opened before the second grip, so that it counts as a new press.
  headset->SetTrigger(XRNode::RightHand, 0);
  ASSERT_TRUE(StepUntil([&] { return player->IsRunning(); }, 600));
  Step(2);
  grip();
  // Leaving is asynchronous, unlike the restart above, so a few frames pass before the checks.
  auto exit = main()->ExitExperienceAsync();
  Step(3);
  EXPECT_EQ(cube->log.back(), "ungrab forced");
  EXPECT_FALSE(pointer->gripTriggered);
}

TEST_F(PointersTest, GazeModeHidesThePointerAndATriggerPressEndsIt) {
  LaunchExperience();
  auto* pointer = Pointer<devices::VRMagnetControllerScript>(VRControllerTypeEnum::OculusQuestRight, {20, 1.6f, 0});
  // The pointer gets a model to hide, as a real controller would have.
  pointer->Model = SceneObject::Create("Model", &pointer->transform());
  Step();
  EXPECT_TRUE(pointer->line->enabled());
  // Nothing ahead: the line ends 100 m along the ray from its start.
  EXPECT_LT((pointer->line->GetPosition(1) - Vector3(20, 1.6f, 100)).magnitude(), 1e-3f) << pointer->line->GetPosition(1);
  scene.gaze->EnableGaze();
  Step();
  EXPECT_FALSE(pointer->line->enabled());
  EXPECT_FALSE(pointer->ApplyVisibilityRule());
  // The press ends gaze mode in this frame; the line is back only after the next one, which is why
  // there is a second step.
  headset->SetTrigger(XRNode::RightHand, 1);
  Step();
  EXPECT_FALSE(scene.gaze->IsGazeEnabled());
  Step();
  EXPECT_TRUE(pointer->line->enabled());
}

TEST_F(PointersTest, InTheMenusOnlyTheRightQuestControllerShowsALine) {
  // Only the app is started and no experience, which is what puts the pointers under the menu
  // rules.
  Launch();
  auto* right = Pointer<devices::VRMagnetControllerScript>(VRControllerTypeEnum::OculusQuestRight, {0, 1, 0});
  auto* left = Pointer<devices::VRMagnetControllerScript>(VRControllerTypeEnum::OculusQuestLeft, {0, 1, 0});
  Step(2);
  EXPECT_TRUE(right->line->enabled());
  EXPECT_FALSE(left->line->enabled());
  // Being the right controller is not enough: once it is disconnected the rule hides it too.
  headset->SetConnected(XRNode::RightHand, false);
  Step();
  EXPECT_FALSE(right->ApplyVisibilityRule());
}

// The desktop headset's pointer reads the same hand: out of reach, no ray stays where it was.
TEST_F(PointersTest, ADesktopHeadsetsPointerHidesWhileItsControllerIsOutOfReach) {
  Launch();
  auto* pointer = Pointer<devices::VRMagnetControllerScript>(VRControllerTypeEnum::OpenVRRight, {0, 1, 0});
  Step(2);
  EXPECT_TRUE(pointer->line->enabled());
  // The desktop type follows the same simulated right hand, so disconnecting that node hides this
  // pointer as well, and connecting it again brings the line back within a frame.
  headset->SetConnected(XRNode::RightHand, false);
  Step();
  EXPECT_FALSE(pointer->ApplyVisibilityRule());
  EXPECT_FALSE(pointer->line->enabled());
  headset->SetConnected(XRNode::RightHand, true);
  Step();
  EXPECT_TRUE(pointer->ApplyVisibilityRule());
  EXPECT_TRUE(pointer->line->enabled());
}

TEST_F(PointersTest, AControllerHiddenByAGrabShowsItselfAgainAfterThirtySeconds) {
  LaunchExperience();
  auto* pointer = Pointer<devices::VRMagnetControllerScript>(VRControllerTypeEnum::OculusQuestRight, {20, 1.6f, 0});
  pointer->Model = SceneObject::Create("Model", &pointer->transform());
  Step();
  // Called directly, without a grab, so no release will follow and only the watchdog can show the
  // controller again.
  pointer->SetGrabControllerVisibility();
  EXPECT_TRUE(pointer->hideController);
  EXPECT_FALSE(pointer->Model->activeSelf());
  ASSERT_TRUE(pointer->securityHiding);
  EXPECT_TRUE(pointer->securityHiding->armed());
  // Frames of 0.1 s make the time cheap to cover: 290 of them are 29 s, just short of the limit.
  // The 15 that follow bring it to 30.5 s, past the limit with some room for rounding.
  for (int i = 0; i < 29 * 10; ++i) engine->Step(0.1f);
  EXPECT_TRUE(pointer->hideController);
  for (int i = 0; i < 15; ++i) engine->Step(0.1f);
  EXPECT_FALSE(pointer->hideController);
  EXPECT_TRUE(pointer->Model->activeSelf());
  // A release that comes in time disarms it.
  pointer->SetGrabControllerVisibility();
  // Disarming matters: a timer left running would act on a later grab and show the controller too
  // early.
  pointer->SetUngrabControllerVisibility();
  EXPECT_FALSE(pointer->securityHiding->armed());
}

}  // namespace
