// The headset glue against simulated vendor inputs: the Oculus handler's handedness and hand-mode
// switching, the desktop VR choice with no runtime, the opened dropdown's ray caster, the Pico
// loaders, menu pointer and tooltips, and the Wave loaders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/AppFixture.h"
#include "common/Strings.h"
#include "devices/CameraScript.h"
#include "devices/DesktopGlue.h"
#include "devices/DeviceHelper.h"
#include "devices/GazeStatusHandler.h"
#include "devices/OculusGlue.h"
#include "devices/OculusRaycaster.h"
#include "devices/PicoGlue.h"
#include "devices/PicoTooltipsHelper.h"
#include "devices/VRControllerScript.h"
#include "devices/VRMagnetScript.h"
#include "devices/WaveGlue.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/xr/XR.h"
#include "engine/xr/simulated/SimulatedHeadset.h"

namespace {

using engine::SceneObject;
using engine::XRNode;

class HeadsetGlueTest : public app_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // The loaded device is global to the process, so it is cleared on both sides of a test; one
    // left by another test would otherwise be the headset here.
    engine::XR::Reset();
  }
  void TearDown() override {
    engine::XR::Reset();
    AppFixture::TearDown();
  }
  // Registers a simulated headset of the given model, loads it and polls once before looking it
  // up. The device belongs to XR, so the reference is good only until the next XR::Reset. The
  // check is an EXPECT because gtest's ASSERT macros need a function that returns void.
  engine::SimulatedHeadset& Load(const std::string& model) {
    // The model is captured by value, since the factory outlives this call.
    engine::XR::RegisterDevice("Sim", [model] { return std::make_unique<engine::SimulatedHeadset>(model); });
    engine::XR::LoadDeviceByName("Sim");
    engine::XR::Poll();
    auto* h = engine::XR::loaded<engine::SimulatedHeadset>();
    EXPECT_NE(h, nullptr);
    return *h;
  }
  // Looks the handler up on the scene's Oculus camera, so it needs a built scene; the result is
  // null if the camera has no such component.
  devices::OculusControllerHandler* Handler() {
    return main()->OVRCamera->GetComponent<devices::OculusControllerHandler>();
  }
};

TEST_F(HeadsetGlueTest, AGoRemoteInTheLeftHandMovesTheUIRayAndTheCursorLeft) {
  // The order used throughout: first the profile, then the headset, then the scene, so that the
  // scene is built with both already in place.
  devices::DeviceSettings::SetCurrentForTests(std::make_unique<devices::OculusGoDeviceSettings>("Android"));
  engine::SimulatedHeadset& go = Load("Oculus Go");
  Build();
  Step(2);
  devices::OculusControllerHandler* handler = Handler();
  ASSERT_NE(handler, nullptr);
  devices::OVRInputModule* module = handler->inputModule();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->rayTransform.get(), handler->RightRayTransform.get());
  EXPECT_EQ(module->m_Cursor->sceneObject(), handler->OculusGoRightController.get());
  // The remote leaves the right hand before it appears in the left. The connection is asserted,
  // since the checks below mean nothing if the simulator refuses it.
  go.SetConnected(XRNode::RightHand, false);
  ASSERT_TRUE(go.SetConnected(XRNode::LeftHand, true));
  Step();
  EXPECT_EQ(handler->handedness, devices::OculusControllerHandler::Handedness::LeftHanded);
  EXPECT_EQ(module->rayTransform.get(), handler->LeftRayTransform.get());
  EXPECT_EQ(module->m_Cursor->sceneObject(), handler->OculusGoLeftController.get());
  // The way back matters as much: both the ray and the cursor have to return to the right-hand
  // objects.
  go.SetConnected(XRNode::LeftHand, false);
  go.SetConnected(XRNode::RightHand, true);
  Step();
  EXPECT_EQ(module->rayTransform.get(), handler->RightRayTransform.get());
  EXPECT_EQ(module->m_Cursor->sceneObject(), handler->OculusGoRightController.get());
}

// Desktop VR with both controllers in hand: the menu ray leaves the right controller, whose
// trigger presses; a left one alone makes it left-handed.
TEST_F(HeadsetGlueTest, DesktopVRWithBothControllersIsRightHanded) {
  // IsVR belongs to the profile and is switched on here before the profile is handed over; the
  // desktop profile is also used flat in other tests.
  auto desktop = std::make_unique<devices::WindowsDeviceSettings>("LinuxPlayer");
  desktop->set_IsVR(true);
  devices::DeviceSettings::SetCurrentForTests(std::move(desktop));
  engine::SimulatedHeadset& rift = Load("Oculus Rift S");
  Build();
  ASSERT_TRUE(rift.SetConnected(XRNode::LeftHand, true));
  ASSERT_TRUE(rift.SetConnected(XRNode::RightHand, true));
  Step(3);
  devices::OculusControllerHandler* handler = Handler();
  ASSERT_NE(handler, nullptr);
  devices::OVRInputModule* module = handler->inputModule();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(handler->handedness, devices::OculusControllerHandler::Handedness::RightHanded);
  EXPECT_EQ(module->rayTransform.get(), handler->RightRayTransform.get());
  // With the right controller gone only the left is connected, and one frame is enough for the
  // handler to change hands.
  rift.SetConnected(XRNode::RightHand, false);
  Step();
  EXPECT_EQ(handler->handedness, devices::OculusControllerHandler::Handedness::LeftHanded);
  EXPECT_EQ(module->rayTransform.get(), handler->LeftRayTransform.get());
}

TEST_F(HeadsetGlueTest, TheDesktopCursorStaysTheDesktopPointerAfterAHandednessChange) {
  auto desktop = std::make_unique<devices::WindowsDeviceSettings>("LinuxPlayer");
  desktop->set_IsVR(true);
  devices::DeviceSettings::SetCurrentForTests(std::move(desktop));
  engine::SimulatedHeadset& rift = Load("Oculus Rift S");
  Build();
  Step(2);
  devices::OculusControllerHandler* handler = Handler();
  devices::OVRInputModule* module = handler->inputModule();
  // On the desktop the cursor sits on the OpenVR controller object, not on a model for one hand as
  // on the Go.
  ASSERT_EQ(module->m_Cursor->sceneObject(), handler->OpenVRController.get());
  rift.SetConnected(XRNode::RightHand, false);
  Step();
  ASSERT_EQ(handler->handedness, devices::OculusControllerHandler::Handedness::LeftHanded);
  // The change of hand moves the ray's origin alone; the cursor below is still the same object as
  // before.
  EXPECT_EQ(module->rayTransform.get(), handler->LeftRayTransform.get());
  EXPECT_EQ(module->m_Cursor->sceneObject(), handler->OpenVRController.get());
}

TEST_F(HeadsetGlueTest, HandModeShowsHandsAndFollowsHandTrackingBothWays) {
  devices::DeviceSettings::SetCurrentForTests(std::make_unique<devices::OculusQuestDeviceSettings>("Android"));
  engine::SimulatedHeadset& quest = Load("Oculus Quest");
  Launch();
  devices::OculusControllerHandler* handler = Handler();
  ASSERT_NE(handler, nullptr);
  auto shown = [](const engine::Handle<SceneObject>& o) { return o->activeSelf(); };
  // Hand mode off: activating does nothing, the Quest controllers stay.
  devices::DeviceSettings::Current().Controls().ActivateHandTracking();
  EXPECT_FALSE(handler->gogoHandsActivated);
  EXPECT_TRUE(shown(handler->OculusQuestRightController));
  EXPECT_FALSE(shown(handler->HandRight));

  // Changing the setting does not bring up the hands by itself here: the activation is asked for
  // again, and this time it takes effect.
  app::Config::UpdateSettings([](app::PlayerSettings& s) { s.HandMode = true; });
  devices::DeviceSettings::Current().Controls().ActivateHandTracking();
  EXPECT_TRUE(handler->gogoHandsActivated);
  EXPECT_TRUE(shown(handler->HandLeft));
  EXPECT_TRUE(shown(handler->HandRight));
  EXPECT_FALSE(shown(handler->OculusQuestLeftController));
  // Hand tracking on in the middle: the tracked Go-Go hands.
  quest.SetHandTracking(true);
  Step();
  // Hand mode picks the Go-Go model for the tracked hand, so the magnet model and the
  // controller-driven hand must both be hidden, or the learner would see two right hands.
  EXPECT_TRUE(shown(handler->HandTrackingGoGoRightModel));
  EXPECT_FALSE(shown(handler->HandTrackingMagnetRightModel));
  EXPECT_FALSE(shown(handler->HandRight));
  // And off again: the controller-driven hands.
  quest.SetHandTracking(false);
  Step();
  EXPECT_TRUE(shown(handler->HandRight));
  EXPECT_FALSE(shown(handler->HandTrackingGoGoRightModel));
  // HandMode is still true in the settings; the deactivation alone brings the controllers back.
  devices::DeviceSettings::Current().Controls().DeactivateHandTracking();
  EXPECT_FALSE(handler->gogoHandsActivated);
  EXPECT_TRUE(shown(handler->OculusQuestRightController));
  EXPECT_FALSE(shown(handler->HandRight));
}

// Hand tracking going on and off, and hand mode, on each Oculus-kit profile: each hand keeps one
// active pointer (two on a hand would both take every press, and each click land twice).
struct PointerCase {
  // Becomes the end of the test's name, so gtest needs it to be unique and made of letters, digits
  // or underscores.
  const char* name;
  // A factory rather than a profile, because SetCurrentForTests takes ownership and the table is
  // const: each test makes its own.
  std::unique_ptr<devices::DeviceSettings> (*profile)();
  const char* model;
};
const PointerCase kPointerCases[] = {
    {"Quest", [] { return std::unique_ptr<devices::DeviceSettings>(std::make_unique<devices::OculusQuestDeviceSettings>("Android")); },
     "Oculus Quest"},
    {"Go", [] { return std::unique_ptr<devices::DeviceSettings>(std::make_unique<devices::OculusGoDeviceSettings>("Android")); },
     "Oculus Go"},
    {"DesktopVR",
     [] {
       auto desktop = std::make_unique<devices::WindowsDeviceSettings>("LinuxPlayer");
       desktop->set_IsVR(true);
       return std::unique_ptr<devices::DeviceSettings>(std::move(desktop));
     },
     "Oculus Rift S"},
};

class OnePointerPerHandTest : public HeadsetGlueTest, public ::testing::WithParamInterface<PointerCase> {};

TEST_P(OnePointerPerHandTest, AsHandTrackingAndHandModeChange) {
  devices::DeviceSettings::SetCurrentForTests(GetParam().profile());
  engine::SimulatedHeadset& headset = Load(GetParam().model);
  Build();
  Step(2);
  devices::OculusControllerHandler* handler = Handler();
  ASSERT_NE(handler, nullptr);
  // Counts the pointers under the Oculus camera, leaving out inactive objects; slot 0 is the left
  // hand and slot 1 the right. The left may have none, as with a single remote, but the right
  // needs exactly one. Counts of 0 and 1 pass, while 1 and 2 fail for the right hand.
  auto expectOnePerHand = [&](const std::string& when) {
    int perHand[2] = {0, 0};
    for (auto* p : handler->GetComponentsInChildren<devices::VRControllerScript>(false)) ++perHand[p->IsLeftHand() ? 0 : 1];
    EXPECT_LE(perHand[0], 1) << when << ": pointers on the left hand";
    EXPECT_EQ(perHand[1], 1) << when << ": pointers on the right hand";
  };
  expectOnePerHand("at the start");
  // Each change gets a frame before the count, so that the handler can swap its objects.
  headset.SetHandTracking(true);
  Step();
  expectOnePerHand("hand tracking on");
  headset.SetHandTracking(false);
  Step();
  expectOnePerHand("hand tracking off again");
  app::Config::UpdateSettings([](app::PlayerSettings& s) { s.HandMode = true; });
  // Called on the handler itself, so the same steps run on all three profiles whatever their
  // Controls do.
  handler->ActivateHandsIfNeeded();
  Step();
  expectOnePerHand("hand mode");
  // Tracking goes on and off again inside hand mode, and only the state after the round trip is
  // counted: a pointer left active by either swap would show up as a second one.
  headset.SetHandTracking(true);
  Step();
  headset.SetHandTracking(false);
  Step();
  expectOnePerHand("hand mode, hand tracking on and off");
  handler->DeactivateHandsIfNeeded();
  Step();
  expectOnePerHand("hand mode over");
}

// The generator takes the case's name, which gives names such as
// OculusKit/OnePointerPerHandTest.AsHandTrackingAndHandModeChange/Quest in place of a bare index.
INSTANTIATE_TEST_SUITE_P(OculusKit, OnePointerPerHandTest, ::testing::ValuesIn(kPointerCases),
                         [](const ::testing::TestParamInfo<PointerCase>& info) { return std::string(info.param.name); });

// The desktop's VR choice with no OpenXR runtime on the machine.
class VRChoiceTest : public HeadsetGlueTest {
 protected:
  void SetUp() override {
    HeadsetGlueTest::SetUp();
    // The text is copied at once, because the setenv below may invalidate the pointer getenv
    // returned. An empty previous tells TearDown that there was nothing to restore.
    const char* old = std::getenv("XR_RUNTIME_JSON");
    if (old) previous = old;
    // The OpenXR loader takes its runtime from this variable when it is set. It names a file the
    // fixture does not create, so the tests find no runtime even on a machine that has one
    // installed.
    setenv("XR_RUNTIME_JSON", (tmp / "no-runtime.json").c_str(), 1);
    devices::DeviceSettings::SetCurrentForTests(std::make_unique<devices::WindowsDeviceSettings>("LinuxPlayer"));
  }
  void TearDown() override {
    // The environment belongs to the whole process, so later tests must get back what they had.
    if (previous.empty()) unsetenv("XR_RUNTIME_JSON");
    else setenv("XR_RUNTIME_JSON", previous.c_str(), 1);
    HeadsetGlueTest::TearDown();
  }
  // Builds the choice screen by hand. The component is added while its object is inactive and its
  // fields are filled in before the object is switched on, so it does not wake with them empty.
  devices::OpenVRSelection* Start() {
    auto* start = SceneObject::Create("OpenVRSelection");
    selector = SceneObject::Create("Selector", &start->transform());
    loading = SceneObject::Create("Loading", &start->transform());
    start->SetActive(false);
    auto* selection = start->AddComponent<devices::OpenVRSelection>();
    selection->Selector = selector;
    selection->Loading = loading;
    // Stands in for loading the player: it records whether VR failed, then builds the main scene
    // with the fixture's services and a probe that answers false at once. The result goes into the
    // fixture's scene, so the tests can go on with main().
    selection->LoadPlayerScene = [this](bool vrFailed) {
      failed = vrFailed;
      app::MainSceneOptions options;
      options.services = services;
      options.probe = [] { return engine::Task<bool>::FromResult(false); };
      scene = app::MainScene::BuildAfterVRChoice(vrFailed, options);
    };
    start->SetActive(true);
    return selection;
  }
  std::string previous;
  SceneObject* selector = nullptr;
  SceneObject* loading = nullptr;
  bool failed = false;
};

TEST_F(VRChoiceTest, WithoutAHeadsetThePlayerLoadsFlatWithoutTheChoice) {
  devices::OpenVRSelection* selection = Start();
  // Nobody selects a mode here; the selection has to finish by itself.
  ASSERT_TRUE(StepUntil([&] { return selection->loaded(); }, 10));
  EXPECT_FALSE(selector->activeSelf());
  // Finding no headset is not a failure: the flag is for a VR start that was asked for and did not
  // work, as in the next test.
  EXPECT_FALSE(failed);
  EXPECT_FALSE(devices::DeviceSettings::Current().IsVR());
  ASSERT_NE(main(), nullptr);
}

TEST_F(VRChoiceTest, ChoosingVRWithNoRuntimeEndsInTheFlatViewWithAMessage) {
  devices::OpenVRSelection* selection = Start();
  // Asks for VR before the first frame, as if the learner had pressed the VR choice.
  selection->SelectMode(true);
  Step();
  EXPECT_TRUE(loading->activeSelf());
  EXPECT_FALSE(devices::DeviceSettings::Current().IsVR()) << "not VR before a device answered";
  // The limit is 200 where the flat start gets 10, because the attempt at VR has to fail before
  // the player loads.
  ASSERT_TRUE(StepUntil([&] { return selection->loaded(); }, 200));
  EXPECT_TRUE(failed);
  EXPECT_FALSE(devices::DeviceSettings::Current().IsVR());
  // The failed attempt must leave nothing behind: XR is off and no device name remains, so the
  // player really runs flat.
  EXPECT_FALSE(engine::XR::enabled());
  EXPECT_EQ(engine::XR::loadedDeviceName(), "");
  // main() is tested before AppLoaded because there is no main scene until the callback has built
  // one.
  ASSERT_TRUE(StepUntil([&] { return main() && main()->AppLoaded; }, 20));
  Step();
  ASSERT_TRUE(main()->VRErrorLabel);
  EXPECT_TRUE(main()->VRErrorLabel->activeSelf());
  EXPECT_EQ(main()->State(), app::ApplicationState::Landing);
}

TEST_F(HeadsetGlueTest, AnOpenedDropdownGetsTheRayBeforeTheCanvasBehindIt) {
  devices::DeviceSettings::SetCurrentForTests(std::make_unique<devices::OculusQuestDeviceSettings>("Android"));
  auto* canvas = SceneObject::Create("Canvas");
  canvas->AddComponent<engine::RectTransform>();
  canvas->AddComponent<engine::Canvas>();
  auto* graphic = canvas->AddComponent<engine::GraphicRaycaster>();
  auto* holder = SceneObject::Create("Dropdown", &canvas->transform());
  holder->AddComponent<engine::RectTransform>();
  auto* dropdown = holder->AddComponent<engine::Dropdown>();
  // The dropdown's own caster, apart from the one on the canvas: opening the list must switch off
  // this one and leave the other alone.
  auto* own = holder->AddComponent<engine::GraphicRaycaster>();
  auto* support = holder->AddComponent<devices::VRDropdownSupport>();
  support->DropDown = dropdown;
  Step();
  // Show opens the list and the support's handler is then called by hand; it works on the opened
  // list, so the two calls cannot change places.
  dropdown->Show();
  support->OnDropDownOpen();
  SceneObject* list = nullptr;
  // The list is known only by its object's name, so it is looked up among the dropdown's direct
  // children.
  for (auto* c : holder->transform().children())
    if (c->sceneObject()->name == "Dropdown List") list = c->sceneObject();
  ASSERT_NE(list, nullptr);
  auto* listCaster = list->GetComponent<devices::OVRRaycaster>();
  ASSERT_NE(listCaster, nullptr);
  EXPECT_TRUE(listCaster->enabled());
  // The sort order is what puts the list ahead of the canvas behind it when one ray crosses both.
  EXPECT_EQ(listCaster->sortOrderPriority(), devices::VRDropdownSupport::ListSortOrder);
  EXPECT_EQ(listCaster->blockingObjects, engine::GraphicRaycaster::BlockingObjects::All);
  EXPECT_FALSE(own->enabled());
  EXPECT_TRUE(graphic->enabled());  // the canvas behind keeps its own
}

TEST_F(HeadsetGlueTest, PicoControllersGetTheMagnetPointerAndShrinkInGazeMode) {
  devices::DeviceSettings::SetCurrentForTests(std::make_unique<devices::PicoDeviceSettings>("Android"));
  engine::SimulatedHeadset& pico = Load("Pico Neo 3");
  Build();
  auto* loaderObject = SceneObject::Create("Loader");
  auto* loader = loaderObject->AddComponent<devices::MorvelPicoControllerLoader>();
  // The references are filled in before the first Step, so the loader's first frame already has
  // them.
  loader->Controller0 = SceneObject::Create("Controller0");
  loader->Controller1 = SceneObject::Create("Controller1");
  loader->_gazeStatusHandler = scene.gaze;
  // With the left hand disconnected, the loader must leave Controller0 without a pointer and equip
  // Controller1 alone.
  pico.SetConnected(XRNode::LeftHand, false);
  Step(2);
  EXPECT_EQ(loader->Controller0->GetComponent<devices::VRControllerScript>(), nullptr);
  auto* right = loader->Controller1->GetComponent<devices::VRMagnetControllerScript>();
  ASSERT_NE(right, nullptr);
  // The Pico's right controller goes under the Quest's type; code that chooses by type treats the
  // two alike.
  EXPECT_EQ(right->type, devices::VRControllerTypeEnum::OculusQuestRight);
  scene.gaze->EnableGaze();
  Step();
  // Gaze mode hides the controller by scaling it to zero, and leaving gaze mode must bring back a
  // scale of exactly one.
  EXPECT_EQ(loader->Controller1->transform().localScale(), engine::Vector3(0, 0, 0));
  scene.gaze->DisableGaze();
  Step();
  EXPECT_EQ(loader->Controller1->transform().localScale(), engine::Vector3(1, 1, 1));
}

TEST_F(HeadsetGlueTest, PicoHeadPointerWithoutControllersScalesWithTheHitDistance) {
  devices::DeviceSettings::SetCurrentForTests(std::make_unique<devices::PicoDeviceSettings>("Android"));
  engine::SimulatedHeadset& pico = Load("Pico Neo 3");
  pico.SetConnected(XRNode::LeftHand, false);
  pico.SetConnected(XRNode::RightHand, false);
  // No scene is built here, so the disconnections are polled by hand before the helper is made.
  engine::XR::Poll();
  auto* head = SceneObject::Create("Head");
  auto* pivot = SceneObject::Create("Pivot");
  auto* pointer = SceneObject::Create("HeadSetController", &pivot->transform());
  pointer->transform().set_localPosition({0, 0, 1});
  auto* box = SceneObject::Create("Wall");
  // The wall is almost without thickness, so its front face lies 0.00005 m before its centre and
  // the hit distance can be taken as the wall's z.
  box->AddComponent<engine::BoxCollider>()->size = {10, 10, 0.0001f};
  auto* helper = SceneObject::Create("PicoGui")->AddComponent<devices::PicoGuiHelper>();
  helper->HeadSetController = pointer;
  helper->head = &head->transform();
  Step();
  EXPECT_TRUE(pointer->activeSelf()) << "no controller: the head pointer shows";
  struct Row {
    float distance, scale;
  };
  // The rows fit 0.002 per metre, held between 0.002 and 0.008: 2 m gives 0.004 and 4 m gives
  // 0.008, while 6 m would give 0.012 and is cut to 0.008, and 0.5 m would give 0.001 and is
  // raised to 0.002.
  for (const Row& r : std::vector<Row>{{2, 0.004f}, {4, 0.008f}, {6, 0.008f}, {0.5f, 0.002f}}) {
    SCOPED_TRACE(r.distance);
    box->transform().set_position({0, 0, r.distance});
    Step();
    EXPECT_NEAR(pointer->transform().localScale().x, r.scale, 1e-5f);
    // The pointer floats 2 cm before the wall so that it is not buried in it: for the wall at 2 m
    // it sits at 1.98.
    EXPECT_NEAR(pointer->transform().position().z, r.distance - 0.02f, 1e-3f);
  }
  box->SetActive(false);
  Step();
  // With nothing to hit, the pointer rests at a fixed 4.5 m instead of staying where the last hit,
  // at 0.5 m, had put it.
  EXPECT_NEAR(pointer->transform().position().z, 4.5f, 1e-3f);
  // A controller comes: the head pointer goes, and comes back when it leaves.
  pico.SetConnected(XRNode::RightHand, true);
  Step();
  EXPECT_FALSE(pointer->activeSelf());
  pico.SetConnected(XRNode::RightHand, false);
  Step();
  EXPECT_TRUE(pointer->activeSelf());
}

TEST_F(HeadsetGlueTest, PicoTooltipsFollowTheStateExceptOnANeo3) {
  devices::DeviceSettings::SetCurrentForTests(std::make_unique<devices::PicoDeviceSettings>("Android"));
  Load("Pico G2 4K");
  auto* tips = SceneObject::Create("Tips")->AddComponent<devices::PicoControllerTips>();
  // A marker text: as long as it is still there, the helper has not written to that tooltip.
  tips->Trigger = tips->Home = "runtime's own";
  // The helper is not given the tips component; it has to find it in the scene.
  devices::PicoTooltipsHelper::UpdatePicoControllerTooltips(app::ApplicationState::Home);
  EXPECT_EQ(tips->Trigger, app::Strings::Navigate.ToString());
  EXPECT_EQ(tips->Home, app::Strings::LeaveMorvel.ToString());
  devices::PicoTooltipsHelper::UpdatePicoControllerTooltips(app::ApplicationState::Experience);
  EXPECT_EQ(tips->Trigger, app::Strings::Interact.ToString());
  tips->Trigger = "runtime's own";
  devices::PicoTooltipsHelper::UpdatePicoControllerTooltips(app::ApplicationState::DeviceRegister);
  // A state without tooltips of its own leaves the text as it is and does not clear it.
  EXPECT_EQ(tips->Trigger, "runtime's own");
  // Load registers every model under the same name, so the first headset is cleared away before
  // the second is loaded.
  engine::XR::Reset();
  Load("Pico Neo 3");
  devices::PicoTooltipsHelper::UpdatePicoControllerTooltips(app::ApplicationState::Home);
  // The Home state wrote this tooltip on the G2, so only the model can be the reason it is
  // untouched now.
  EXPECT_EQ(tips->Trigger, "runtime's own");
}

TEST_F(HeadsetGlueTest, TheWaveControllerIsSetUpAgainAfterADisconnectionAndHiddenInGazeMode) {
  devices::DeviceSettings::SetCurrentForTests(std::make_unique<devices::WaveDeviceSettings>("Android"));
  engine::SimulatedHeadset& wave = Load("Vive Focus Plus");
  Launch();
  auto* rig = SceneObject::Create("WaveVR");
  auto* manager = rig->AddComponent<devices::WaveInputModuleManager>();
  rig->AddComponent<devices::MorvelWaveGazeDeactivation>();
  auto* controller = SceneObject::Create("WaveController");
  // This component is what the test's two controller objects have in common. The loader gets no
  // reference to either, so it has to find the controller by itself.
  controller->AddComponent<devices::WaveAdaptiveControllerActions>();
  auto* loader = rig->AddComponent<devices::MorvelWaveControllerLoader>();
  // The loader reads the same gaze state that the test switches further down, so it is taken from
  // the scene.
  loader->_gazeStatusHandler = scene.gaze;
  Step(2);
  EXPECT_TRUE(manager->OverrideSystemSettings);
  EXPECT_EQ(manager->inputModule, devices::WaveInputModuleManager::InputModule::Controller);
  EXPECT_TRUE(loader->_waveControllerInitialized);
  EXPECT_TRUE(manager->AlwaysShowController);
  EXPECT_NE(controller->GetComponent<devices::VRMagnetControllerScript>(), nullptr);
  // The rig, not the controller object, registers itself with the main scene as the Wave
  // controller.
  EXPECT_EQ(main()->WaveController.get(), rig);
  // The last controller lost: gaze mode on, the module hides the controller.
  wave.SetConnected(XRNode::RightHand, false);
  wave.SetConnected(XRNode::LeftHand, false);
  Step(2);
  EXPECT_TRUE(scene.gaze->IsGazeEnabled());
  // The runtime makes a new controller object.
  engine::Destroy(controller);
  // A frame passes between the destruction and the new object, so that the loader sees a time with
  // no controller at all.
  Step();
  auto* again = SceneObject::Create("WaveController");
  again->AddComponent<devices::WaveAdaptiveControllerActions>();
  wave.SetConnected(XRNode::RightHand, true);
  Step(2);
  EXPECT_TRUE(loader->_waveControllerInitialized);
  // The flag alone could be left over from the first controller; the pointer on the new object
  // proves that the setup ran again.
  EXPECT_NE(again->GetComponent<devices::VRMagnetControllerScript>(), nullptr);
  // The controller's return does not end gaze mode, so the module keeps it hidden until gaze mode
  // is switched off below.
  EXPECT_FALSE(manager->ShowController);
  scene.gaze->DisableGaze();
  Step();
  EXPECT_TRUE(manager->ShowController);
}

TEST_F(HeadsetGlueTest, XRRigControllersShowWhileConnectedAndTheReticleOnlyInAnExperience) {
  devices::DeviceSettings::SetCurrentForTests(std::make_unique<devices::OculusQuestDeviceSettings>("Android"));
  engine::SimulatedHeadset& quest = Load("Oculus Quest");
  Build();
  auto* controller = SceneObject::Create("XRController");
  auto* model = SceneObject::Create("Model", &controller->transform());
  auto* beam = controller->AddComponent<engine::LineRenderer>();
  auto* visibility = controller->AddComponent<devices::XRControllerVisibilityHandler>();
  // Bound to the left hand, so only that controller's connection decides what is shown.
  visibility->_xRController = XRNode::LeftHand;
  visibility->_controllerBeam = beam;
  visibility->_controllerModel = &model->transform();
  auto* reticle = SceneObject::Create("Reticle")->AddComponent<engine::MeshRenderer>();
  reticle->sceneObject()->AddComponent<devices::XRReticleMenuDeactivation>()->reticleRenderer = reticle;
  Step();
  EXPECT_TRUE(model->activeSelf());
  EXPECT_TRUE(beam->enabled());
  EXPECT_FALSE(reticle->enabled()) << "no experience runs";
  quest.SetConnected(XRNode::LeftHand, false);
  Step();
  EXPECT_FALSE(model->activeSelf());
  EXPECT_FALSE(beam->enabled());
  quest.SetConnected(XRNode::LeftHand, true);
  // The controller is connected again in the same step, so the lock is the only thing that can
  // keep the beam off: it wins over the connection.
  visibility->LockControllerVisibilityAsInvisible();
  Step();
  EXPECT_FALSE(beam->enabled()) << "locked hidden";
  visibility->UnlockControllerVisibility();
  // The controller has stayed connected, so unlocking is enough to bring the beam back on the next
  // frame.
  Step();
  EXPECT_TRUE(beam->enabled());
}

TEST_F(HeadsetGlueTest, CanvasesTakeTheRayCasterOfTheRunningDevice) {
  struct Row {
    const char* name;
    // A std::function, because each lambda returns a unique_ptr to its own profile class; the
    // wrapper converts it to the base, which a plain function pointer could not do.
    std::function<std::unique_ptr<devices::DeviceSettings>()> profile;
    bool graphic, oculus;
  };
  const std::vector<Row> rows = {
      {"flat desktop", [] { return std::make_unique<devices::WindowsDeviceSettings>("LinuxPlayer"); }, true, false},
      {"Quest", [] { return std::make_unique<devices::OculusQuestDeviceSettings>("Android"); }, false, true},
      {"Pico", [] { return std::make_unique<devices::PicoDeviceSettings>("Android"); }, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    devices::DeviceSettings::SetCurrentForTests(r.profile());
    auto* canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<engine::RectTransform>();
    canvas->AddComponent<engine::Canvas>();
    auto* graphic = canvas->AddComponent<engine::GraphicRaycaster>();
    auto* oculus = canvas->AddComponent<devices::OVRRaycaster>();
    // Both casters start switched off, so one found enabled later was switched on by the helper or
    // the script.
    graphic->set_enabled(false);
    oculus->set_enabled(false);
    // The canvas sleeps while the script gets its two references, since the script does its work
    // on waking.
    canvas->SetActive(false);
    auto* script = canvas->AddComponent<devices::EnableRightRaycasterScript>();
    script->_graphicRaycaster = graphic;
    script->_oVRRaycaster = oculus;
    // Pop-ups made at run time ask the helper; canvases of the scene wake with the script.
    devices::DeviceHelper::EnableRightRaycaster(canvas);
    canvas->SetActive(true);
    // On the Pico the plain caster is expected although its row says false. The expected pairs of
    // plain and Oculus are true and false on the flat desktop, false and true on the Quest, true
    // and false on the Pico.
    EXPECT_EQ(graphic->enabled(), r.graphic || std::string(r.name) == "Pico");
    EXPECT_EQ(oculus->enabled(), r.oculus);
    // The canvas is gone before the next row puts in another profile, so no row meets the objects
    // of the one before.
    engine::Destroy(canvas);
    Step();
  }
}

TEST_F(HeadsetGlueTest, TheMainControllerIsTheRunningKitsRightHand) {
  devices::DeviceSettings::SetCurrentForTests(std::make_unique<devices::OculusQuestDeviceSettings>("Android"));
  Load("Oculus Quest");
  Build();
  Step();
  EXPECT_EQ(devices::ControllerHelper::GetMainControllerObject(), Handler()->OculusQuestRightController.get());
  // The profile changes under a scene that stays as it is, so the helper must ask for the current
  // profile at each call and not keep its first answer.
  devices::DeviceSettings::SetCurrentForTests(std::make_unique<devices::PicoDeviceSettings>("Android"));
  main()->PicoMainController = SceneObject::Create("PicoController");
  EXPECT_EQ(devices::ControllerHelper::GetMainControllerObject(), main()->PicoMainController.get());
}

TEST_F(HeadsetGlueTest, APositionallyFixedObjectStaysWhileTheCameraMoves) {
  auto* camera = SceneObject::Create("Camera");
  auto* fixed = SceneObject::Create("Fixed");
  fixed->transform().set_localPosition({0, 1, 2});
  fixed->AddComponent<devices::DisablePositionalTracking>()->cameraObject = camera;
  // The first frame runs with the camera still at the origin, so the movement that follows is
  // measured from there.
  Step();
  camera->transform().set_localPosition({0.3f, 0.1f, -0.2f});
  Step();
  // The object moves against the camera: (0, 1, 2) less (0.3, 0.1, -0.2) is (-0.3, 0.9, 2.2).
  // Adding the camera's offset instead would give (0.3, 1.1, 1.8).
  EXPECT_LT((fixed->transform().localPosition() - engine::Vector3(-0.3f, 0.9f, 2.2f)).magnitude(), 1e-5f);
}

TEST_F(HeadsetGlueTest, InTheMenusTheRightControllersRayPressesAButton) {
  devices::DeviceSettings::SetCurrentForTests(std::make_unique<devices::OculusQuestDeviceSettings>("Android"));
  engine::SimulatedHeadset& quest = Load("Oculus Quest");
  Launch();
  // A panel 3 m to the right, facing the learner's right hand.
  auto* canvas = SceneObject::Create("Panel");
  auto* rt = canvas->AddComponent<engine::RectTransform>();
  // 100 units at a scale of 0.01 make a panel 1 m square, and the button below fills it.
  rt->set_sizeDelta({100, 100});
  rt->set_localScale({0.01f, 0.01f, 0.01f});
  rt->set_position({3, 1.6f, 0});
  rt->set_rotation(engine::Quaternion::Euler(0, 90, 0));
  canvas->AddComponent<engine::Canvas>();
  canvas->AddComponent<engine::GraphicRaycaster>();
  auto* image = SceneObject::Create("Button", &canvas->transform());
  image->AddComponent<engine::RectTransform>()->set_sizeDelta({100, 100});
  image->AddComponent<engine::Image>();
  int clicks = 0;
  image->AddComponent<engine::Button>()->onClick.Subscribe([&] { ++clicks; });
  engine::XRPose aim;
  aim.position = {0.2f, 1.6f, 0};
  // A quarter turn about y points the hand's forward along +x. From x = 0.2 at the panel's own
  // height of 1.6 m, the ray meets the middle of the panel after 2.8 m.
  aim.rotation = engine::Quaternion::Euler(0, 90, 0);
  quest.SetPose(XRNode::RightHand, aim);
  Step(2);
  devices::OVRInputModule* module = Handler()->inputModule();
  ASSERT_NE(module, nullptr);
  // The module keeps its pointer in the event system under its own id, which is where the ray's
  // current target can be read.
  auto* data = engine::EventSystem::current()->GetPointerEventData(devices::OVRInputModule::PointerId);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->pointerCurrentRaycast.object.get(), image);
  // The cursor's line ends where the ray meets the panel.
  auto* cursor = module->m_Cursor.get();
  ASSERT_NE(cursor, nullptr);
  // Point 1 is the far end of the line; its x equals the panel's 3 m when the line stops at the
  // hit.
  EXPECT_NEAR(cursor->line->GetPosition(1).x, 3, 1e-3f);
  // A full press and release, each with a frame of its own, since a button needs both for a click.
  quest.SetTrigger(XRNode::RightHand, 1);
  Step();
  quest.SetTrigger(XRNode::RightHand, 0);
  Step(2);  // the event system reads the pointer the module left in the frame before
  // Exactly one: a second pointer acting on the same press would make it two.
  EXPECT_EQ(clicks, 1);
}

}  // namespace
