/*
 * Puts object tags into a running world in which a test can grip, animate and release them without
 * a device. SetUp writes a cube GLB into a temporary folder and registers its path; LaunchTags
 * wraps a test's tag JSON in a document that names this cube, serves both through a fake
 * downloader and steps until the experience runs. The test then looks up a tag's handler and
 * drives it with a simulated pointer. Device profile, settings, gaze status and model folder are
 * installed through static calls, so SetUp sets them before a launch and TearDown takes them back.
 */
#pragma once
// A headless player around a world of 3D object tags: a GLB written by the test (a cube with one
// clip, "Slide": x from 0 to 1 over 1 s), simulated controllers and hands that grip the way the
// pointers do, and a headset or desktop profile per test.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <unistd.h>

#include "common/Config.h"
#include "common/PlayerSettings.h"
#include "devices/DeviceSettings.h"
#include "devices/GazeHelper.h"
#include "devices/GazeStatusHandler.h"
#include "devices/IGrabPointer.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/model3d/TestGlb.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"
#include "model/RuleGesture.h"
#include "player/PlayerFixture.h"
#include "player/objects/GestureModelFolder.h"
#include "player/objects/GesturesTracker.h"
#include "player/objects/GrabHandler.h"
#include "player/objects/Interaction3DHandler.h"
#include "player/objects/Object3D.h"
#include "support/OffscreenGl.h"

namespace objects_test {

// A headset (or a desktop) for the device questions of the handlers.
class TestProfile : public devices::DeviceSettings {
 public:
  // Desktop and headset profiles both hand the base "Android"; only the two flags tell them apart.
  TestProfile(bool headset, bool sixDof) : DeviceSettings("Android"), headset_(headset), sixDof_(sixDof) {}
  bool IsVR() const override { return headset_; }
  bool Supports6Dof() const override { return sixDof_; }
  bool SupportAdvancedGazeInteraction() const override { return headset_; }

 private:
  bool headset_, sixDof_;
};

// A controller or tracked hand: grips what its ray (or, for a hand, its position) touches the
// way the pointers do, and retries refused releases.
class SimPointer : public engine::Component, public player::IGrabPointer {
 public:
  devices::VRControllerTypeEnum type = devices::VRControllerTypeEnum::OculusQuestRight;
  engine::Vector2 pad;
  bool padPressed = false, padReleased = false;
  bool goGoHand = false;
  // Update raises this before each retry, so the handler reads 1 on the first retry of a fresh
  // hand; the handler may also write it back.
  int openFrames = 0;
  // Read by Release after Ungrab returns: while true, the object stays in GrabbedHit for another
  // try. Nothing in this class clears it, so letting go needs a call with false.
  bool ungrabDelayed = false;
  engine::Handle<engine::SceneObject> GrabbedHit;
  // Goes false on a grip and comes back only through ShowRayLine; Release leaves it alone.
  bool lineShown = true;
  // A balance rather than a flag: one grab and one ungrab call bring it back to 0, while an
  // unpaired call leaves it off zero.
  int grabVisibility = 0;

  devices::VRControllerTypeEnum PointerType() const override { return type; }
  void ForgetGrabbedHit() override { GrabbedHit = nullptr; }
  void ShowRayLine() override { lineShown = true; }
  void SetGrabControllerVisibility() override { ++grabVisibility; }
  void SetUngrabControllerVisibility() override { --grabVisibility; }
  engine::Vector2 PadPosition() const override { return pad; }
  bool PadPressed() const override { return padPressed; }
  bool PadReleased() const override { return padReleased; }
  bool IsGoGoHand() const override { return goGoHand; }
  int numberFrameUngrip() const override { return openFrames; }
  void set_numberFrameUngrip(int n) override { openFrames = n; }
  void set_ungrabDelayed(bool d) override { ungrabDelayed = d; }

  // Grips the object under the ray; true when a handler took it.
  bool Grip() {
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(engine::Ray(transform().position(), transform().forward()), hit, 100)) return false;
    return GripObject(hit.sceneObject());
  }
  bool GripObject(engine::SceneObject* object) {
    // Searches upwards, because the ray may hit a child of the object that carries the handler. A
    // null object ends in the same false as a missing handler.
    auto* h = object ? object->GetComponentInParent<player::GrabbableObjectHandler>() : nullptr;
    if (!h || !h->CanBeGrabbed()) return false;
    object->layer = 2;
    h->Grab(&transform());
    lineShown = false;
    GrabbedHit = object;
    // Grab gives no result here, so the handler is asked who holds it. GrabbedHit is already set
    // at this point, whatever the answer.
    return h->GrabbingController() == &transform();
  }
  void Release(bool force = false) {
    auto* o = GrabbedHit.get();
    if (!o) return;
    o->layer = 0;
    if (auto* h = o->GetComponentInParent<player::GrabbableObjectHandler>()) h->Ungrab(force);
    // Has to come after Ungrab, which can set the flag during the call. A refused release thus
    // keeps the object, and the next Release finds it again.
    if (!ungrabDelayed) GrabbedHit = nullptr;
  }
  // A hand that stays open keeps retrying its release, one frame at a time.
  void Update() override {
    // Only a hand retries by itself; a controller needs another Release call. Once a release
    // succeeds, GrabbedHit is null and the counting stops.
    if (goGoHand && GrabbedHit && releasing) {
      ++openFrames;
      Release();
    }
  }
  // Set by the test to open the hand. It stays true after the release, so clear it before the same
  // hand grips again.
  bool releasing = false;
};

// Scripted controller motion for the gesture recorder.
class ScriptedMotion : public player::IControllerMotionSource {
 public:
  std::function<player::ControllerMotion(float time)> path;
  // Every controller other than None follows the same path; an empty path means no sample.
  std::optional<player::ControllerMotion> Sample(player::TrackedController c) override {
    if (c == player::TrackedController::None || !path) return std::nullopt;
    // The path gets the engine's running time, not the time since it was assigned, so a motion
    // that begins later must subtract its own start.
    return path(engine::Time::time());
  }
};

inline std::vector<uint8_t> CubeGlb(float size) {
  testglb::Builder b;
  int material = b.Material("Paint", {0.9f, 0.5f, 0.2f, 1});
  int mesh = b.Mesh(*engine::Mesh::CreateCube(size), material, "Cube");
  int cube = b.Node({{"name", "Cube"}, {"mesh", mesh}});
  // The clip moves the child Cube, so Root stays in place while it plays.
  int root = b.Node({{"name", "Root"}, {"children", {cube}}});
  b.doc["scenes"] = {{{"nodes", {root}}}};
  b.doc["scene"] = 0;
  int times = b.Accessor({0, 1}, 1, "SCALAR");
  // One triple per key time: (0,0,0) at 0 s and (-1,0,0) at 1 s. Linear sampling at 0.5 s gives
  // -0.5 here, which is +0.5 in the scene.
  int moves = b.Accessor({0, 0, 0, -1, 0, 0}, 3, "VEC3");  // glTF -x is the scene's +x
  b.doc["animations"] = {{{"name", "Slide"},
                          {"samplers", {{{"input", times}, {"output", moves}, {"interpolation", "LINEAR"}}}},
                          {"channels", {{{"sampler", 0}, {"target", {{"node", cube}, {"path", "translation"}}}}}}}};
  return b.Build();
}

inline std::string Resource3D(const std::string& name) {
  // The name goes into the JSON unescaped, so it must hold no quotes or backslashes. The six
  // configurations share one clip and differ in Loop and Repetitions; "once5" has a count of 5
  // although its Loop is 0.
  return R"({"type":"Object3D","Name":")" + name +
         R"(","Hash":null,"SizeInBytes":1,"DurationInMs":0,"AnimationConfigurations":[)"
         R"({"Id":"once5","Name":"o","Clip":"Slide","Loop":0,"Repetitions":5,"DurationMs":-1},)"
         R"({"Id":"repeat0","Name":"r0","Clip":"Slide","Loop":1,"Repetitions":0,"DurationMs":-1},)"
         R"({"Id":"repeat3","Name":"r3","Clip":"Slide","Loop":1,"Repetitions":3,"DurationMs":-1},)"
         R"({"Id":"pingpong2","Name":"p2","Clip":"Slide","Loop":2,"Repetitions":2,"DurationMs":-1},)"
         R"({"Id":"repeatEndless","Name":"re","Clip":"Slide","Loop":1,"Repetitions":-1,"DurationMs":-1},)"
         R"({"Id":"pingpongEndless","Name":"pe","Clip":"Slide","Loop":2,"Repetitions":-1,"DurationMs":-1}]})";
}

class ObjectsTest : public player_test::PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    // A random number and the process id keep test processes running side by side out of each
    // other's folders.
    folder = std::filesystem::temp_directory_path() /
             ("morvel-objects-" + std::to_string(std::random_device{}()) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto glb = CubeGlb(0.4f);
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is registered.
    std::ofstream(folder / "cube.glb", std::ios::binary).write(reinterpret_cast<const char*>(glb.data()), glb.size());
    mediaPaths["cube"] = (folder / "cube.glb").string();
    models = std::make_shared<player::GestureModelFolder>(folder / "Gestures");
    model::GestureModelFiles::Use(models);
    // Registers the address of a fixture member, so TearDown must withdraw it before the fixture
    // is destroyed.
    devices::GazeHelper::UseStatus(&gaze);
    UseDevice(false, false);
    app::PlayerSettings settings;
    app::Config::set_settings(settings);
    camera = testing_support::CreateMainCamera(60);
  }
  void TearDown() override {
    // Tests may install a motion source or a grab handler themselves; both are cleared here even
    // if none was set.
    player::GesturesTracker::UseMotionSource(nullptr);
    player::GrabHandler::UseInstance(nullptr);
    model::GestureModelFiles::Use(nullptr);
    devices::GazeHelper::UseStatus(nullptr);
    devices::DeviceSettings::ResetCurrent();
    app::Config::Reset();
    PlayerTest::TearDown();
    // With an error code, a failed removal does not throw, so a leftover file cannot fail the
    // test.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  void UseDevice(bool headset, bool sixDof) {
    devices::DeviceSettings::SetCurrentForTests(std::make_unique<TestProfile>(headset, sixDof));
  }
  void UseHandMode(bool on) {
    // Starts from default settings, so whatever a test set earlier is lost.
    app::PlayerSettings settings;
    settings.HandMode = on;
    app::Config::set_settings(settings);
  }
  // One world of the given tags (JSON objects), with the cube model.
  void LaunchTags(const std::string& tags) {
    // The tags land inside the Topics array: separate several with commas; an empty string gives a
    // world without tags.
    const std::string text = R"({"experience":{"id":"exp-3d","Title":"3D","Worlds":[{"Id":"w","Type":"Void","Topics":[)" +
                             tags + R"(]}]},"resourceManifest":{"resources":{"Object3D":[)" + Resource3D("cube") +
                             "]}}}";
    document = std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(text));
    auto* o = engine::SceneObject::Create("Experience");
    bus = std::make_shared<player::ExperienceControlMessageBus>();
    exp = o->AddComponent<player::ExperienceScript>();
    exp->ExperienceControlMessageBus = bus;
    exp->Host = &host;
    exp->Telemetry = &rec;
    exp->IsPlayingState = [this] { return host.playing; };
    // Ignores the requested id and language: any experience asked for gets this document and the
    // registered media.
    exp->DownloaderFactory = [this](const std::string&, const std::string&, auto) {
      return std::make_unique<player_test::FakeDownloader>(document, mediaPaths);
    };
    host.player = exp;
    exp->CurrentExperienceId = "exp-3d";
    exp->language = "en";
    // The model is read on the I/O pool.
    ASSERT_TRUE(StepUntilReal([&] { return exp->IsRunning() || exp->LastError.has_value(); }));
    ASSERT_FALSE(exp->LastError.has_value()) << *exp->LastError;
    Step(60);  // the world's tags have grown
  }
  player::Object3D* Object(const std::string& id) { return dynamic_cast<player::Object3D*>(Tag(id)); }
  player::Interaction3DHandler* Handler(const std::string& id) {
    auto* o = Object(id);
    return o ? o->GrabHandlerOfCopy() : nullptr;
  }
  // Needs a launched world and an existing object tag, as the handler is not checked for null.
  engine::Transform* Carrier(const std::string& id) { return Handler(id)->GetTransformToMove(); }
  // A controller at position, looking at target.
  SimPointer* Controller(const engine::Vector3& position, const engine::Vector3& lookAt) {
    auto* o = engine::SceneObject::Create("Controller");
    o->transform().set_position(position);
    // Comes after the position, since the direction is taken from where the controller stands.
    o->transform().LookAt(lookAt);
    return o->AddComponent<SimPointer>();
  }
  // Grips the tag's model with a controller at from and waits until it is held.
  SimPointer* Hold(const std::string& id, const engine::Vector3& from = {0, 0, 0}) {
    auto* hand = Controller(from, Carrier(id)->position());
    EXPECT_TRUE(hand->Grip());
    auto* h = Handler(id);
    // The grip may be accepted some frames before the object counts as held. These are EXPECTs
    // because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(StepUntil([&] { return h->isGrabbed; }, 300));
    return hand;
  }
  bool Completed(const std::string& id) { return exp->State()->CompletedTopics.contains(id); }
  bool Dead(const std::string& id) { return exp->State()->DeadTopics.contains(id); }

  std::filesystem::path folder;
  std::shared_ptr<player::GestureModelFolder> models;
  devices::GazeStatusHandler gaze;
  engine::Camera* camera = nullptr;
};

}  // namespace objects_test
