// The menus' gaze over a world-space canvas: the dwell clicks a button once, a neighbour restarts
// it with an exit for the first, bare canvas counts as nothing, and a continued look scrolls by
// the hit's movement. The gaze pointer's ring and placement, and the two gaze-mode widgets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Timer.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "devices/DeviceSettings.h"
#include "devices/GazeHelper.h"
#include "devices/GazeInteraction.h"
#include "devices/GazeStatusHandler.h"
#include "devices/GazeWidgets.h"
#include "devices/OculusRaycaster.h"
#include "devices/PointerScript.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiTestScene.h"
#include "support/TestEngine.h"

namespace {

using namespace engine;
using ui_test::Journal;

class Headset : public devices::DeviceSettings {
 public:
  explicit Headset(bool gaze) : devices::DeviceSettings("Test"), gaze_(gaze) {}
  bool SupportAdvancedGazeInteraction() const override { return gaze_; }
  bool IsVR() const override { return true; }

 private:
  bool gaze_;
};

class Scroller : public Component, public IScrollHandler {
 public:
  std::vector<Vector2> deltas;
  void OnScroll(PointerEventData& d) override { deltas.push_back(d.scrollDelta); }
};

class GazeUiTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    devices::DeviceSettings::SetCurrentForTests(std::make_unique<Headset>(true));
    devices::GazeHelper::UseStatus(&status);
    status.EnableGaze();
    journal = std::make_shared<Journal>();
    es = ui_test::MakeEventSystem();
    // A canvas hit through the Oculus ray caster, with a panel that scrolls and two buttons.
    auto* canvasObject = SceneObject::Create("Canvas");
    auto* rt = canvasObject->AddComponent<RectTransform>();
    rt->set_sizeDelta({400, 300});
    rt->set_localScale({0.01f, 0.01f, 0.01f});
    canvasObject->AddComponent<Canvas>();
    canvasObject->AddComponent<devices::OVRRaycaster>();
    Image* panel = ui_test::MakeImage("Panel", &canvasObject->transform(), {400, 300});
    scroller = panel->sceneObject()->AddComponent<Scroller>();
    for (auto [name, x] : {std::pair{"A", -100.0f}, std::pair{"B", 100.0f}}) {
      Image* img = ui_test::MakeImage(name, &panel->transform(), {150, 100}, {x, 0});
      img->sceneObject()->AddComponent<ui_test::Recorder>(journal);
      img->sceneObject()->AddComponent<Button>();
    }
    camera = SceneObject::Create("Camera");
    pointer = devices::PointerScript::Create(&camera->transform());
    handler = std::make_unique<devices::GraphicGazeInteractionHandler>(es, nullptr, true, pointer->sceneObject());
    Step();
  }
  void TearDown() override {
    handler.reset();
    devices::GazeHelper::UseStatus(nullptr);
    devices::DeviceSettings::ResetCurrent();
    TestEngine::TearDown();
  }
  // Frames at 1/60 s with the gaze at (x, y) metres on the canvas.
  void Look(float x, int frames, float y = 0, float yStep = 0) {
    for (int i = 0; i < frames; ++i) {
      camera->transform().set_position({x, y + yStep * i, -5});
      Step();  // one frame of 1/60 s
      handler->HandleGazeRaycast(camera->transform());
    }
  }
  int Count(const std::string& e) const { return static_cast<int>(std::count(journal->begin(), journal->end(), e)); }

  devices::GazeStatusHandler status;
  std::shared_ptr<Journal> journal;
  EventSystem* es = nullptr;
  Scroller* scroller = nullptr;
  SceneObject* camera = nullptr;
  devices::PointerScript* pointer = nullptr;
  std::unique_ptr<devices::GraphicGazeInteractionHandler> handler;
};

TEST_F(GazeUiTest, DwellClicksAButtonOnceAndANeighbourStartsOver) {
  Look(-1, 1 + 60);  // 1.0 s: no click
  EXPECT_EQ(Count("A click"), 0);
  EXPECT_GT(pointer->CircularTimer->timer.RemainingSeconds, 0);
  EXPECT_TRUE(pointer->CircularTimer->sceneObject()->activeSelf());
  Look(1, 50);  // straight onto the neighbour
  EXPECT_EQ(*journal, (Journal{"A enter", "A exit", "B enter"}));
  Look(1, 22);
  EXPECT_EQ(Count("B click"), 0);
  Look(1, 1);  // the 72nd frame after entering
  EXPECT_EQ(Count("B click"), 1);
  Look(1, 120);  // staying on never clicks again
  EXPECT_EQ(Count("B click"), 1);
  EXPECT_EQ(handler->state(), devices::GazeStateEnum::Selected);
}

// The dwell ring starts empty on entering and fills as the dwell runs out.
TEST_F(GazeUiTest, TheDwellRingFillsAsTheDwellRunsOut) {
  std::vector<float> fills;
  for (int i = 0; i < 4; ++i) {
    Look(-1, 15);
    ASSERT_TRUE(pointer->CircularTimer->sceneObject()->activeSelf());
    fills.push_back(pointer->CircularTimer->Loader->fillAmount());
  }
  EXPECT_LT(fills.front(), 0.35f);
  EXPECT_GT(fills.back(), 0.75f);
  for (size_t i = 1; i < fills.size(); ++i) EXPECT_GT(fills[i], fills[i - 1]) << i;
}

TEST_F(GazeUiTest, BareCanvasCountsAsNoHit) {
  Look(-1, 10);
  Look(0, 1);  // the panel between the buttons: only the Oculus ray caster takes enter there
  EXPECT_EQ(*journal, (Journal{"A enter", "A exit"}));
  EXPECT_EQ(handler->state(), devices::GazeStateEnum::Idle);
  EXPECT_EQ(pointer->CircularTimer->timer.RemainingSeconds, 0);
  EXPECT_FALSE(pointer->CircularTimer->sceneObject()->activeSelf());
}

TEST_F(GazeUiTest, ALookAfterTheClickScrollsThirtyTimesTheVerticalMovement) {
  Look(-1, 73);
  ASSERT_EQ(Count("A click"), 1);
  scroller->deltas.clear();
  Look(-1, 5, 0, -0.01f);  // the gaze slides down 1 cm a frame
  ASSERT_FALSE(scroller->deltas.empty());
  EXPECT_NEAR(scroller->deltas.back().y, -0.3f, 1e-3f);
  EXPECT_NEAR(scroller->deltas.back().x, 0, 1e-4f);
  EXPECT_TRUE(handler->pointerEventData()->dragging);
}

TEST_F(GazeUiTest, PointerFloatsInTheMenusAndFollowsTheGazeEvents) {
  pointer->Update();
  EXPECT_FLOAT_EQ(pointer->transform().localPosition().z, devices::PointerScript::GazePointerMenuZPos);
  EXPECT_FLOAT_EQ(pointer->transform().localScale().x, 0.5f);
  EXPECT_TRUE(pointer->GazePointer->activeSelf());
  status.DisableGaze();
  EXPECT_FALSE(pointer->GazePointer->activeSelf());
  status.SwitchGazeSettings();
  EXPECT_TRUE(pointer->GazePointer->activeSelf());
  pointer->SetCursorColor(Color::red());
  EXPECT_EQ(pointer->GazePointerSelection->color, Color::red());
  pointer->InitCursorColor();
  EXPECT_NEAR(pointer->GazePointerSelection->color.g, 216 / 255.0f, 1e-3f);
}

TEST_F(GazeUiTest, WithoutGazeModeThePointerIsPhoneVRsOnly) {
  devices::DeviceSettings::SetCurrentForTests(std::make_unique<devices::AndroidDeviceSettings>("Android"));
  pointer->Update();
  EXPECT_FALSE(pointer->GazePointer->activeSelf());
  devices::DeviceSettings::Current().set_IsMobileVR(true);
  pointer->Update();
  EXPECT_TRUE(pointer->GazePointer->activeSelf());
}

class FakeSwitch : public Component, public devices::ISwitchControl {
 public:
  bool state = false, interactable = false;
  void SetState(bool on) override { state = on; }
  void SetInteractable(bool on) override { interactable = on; }
};

TEST_F(GazeUiTest, GazeWidgetsFollowGazeModeAndTheController) {
  auto* holder = SceneObject::Create("GazeButtons");
  auto* enable = ui_test::MakeImage("Enable", nullptr, {10, 10})->sceneObject()->AddComponent<Button>();
  auto* disable = ui_test::MakeImage("Disable", nullptr, {10, 10})->sceneObject()->AddComponent<Button>();
  holder->SetActive(false);
  auto* buttons = holder->AddComponent<devices::GazeButtonScript>();
  buttons->EnableGazeButton = enable;
  buttons->DisableGazeButton = disable;
  holder->SetActive(true);
  auto* item = SceneObject::Create("GazeItem");
  auto* sw = item->AddComponent<FakeSwitch>();
  auto* menu = item->AddComponent<devices::GazeActivationMenuItemScript>();
  menu->_switchScript = sw;
  Step();
  // Gaze on: the disable button shows; the switch (on means gaze off) is off.
  EXPECT_FALSE(enable->sceneObject()->activeSelf());
  EXPECT_TRUE(disable->sceneObject()->activeSelf());
  EXPECT_FALSE(sw->state);
  EXPECT_TRUE(sw->interactable);
  buttons->SwitchGazeParam();
  EXPECT_TRUE(enable->sceneObject()->activeSelf());
  EXPECT_FALSE(disable->sceneObject()->activeSelf());
  EXPECT_TRUE(sw->state);
  // The last controller lost: gaze on by itself, nothing to press.
  status.HandleControllerConnection(false);
  EXPECT_TRUE(status.IsGazeEnabled());
  EXPECT_FALSE(sw->state);
  EXPECT_FALSE(sw->interactable);
  EXPECT_FALSE(enable->interactable());
  status.HandleControllerConnection(true);
  EXPECT_TRUE(sw->interactable);
  EXPECT_TRUE(disable->interactable());
  menu->SetGazeStatus(true);
  EXPECT_FALSE(status.IsGazeEnabled());
}

// A hidden panel's gaze buttons stay hidden and untouched whatever gaze mode and the controllers
// do meanwhile; shown again, they follow the current state.
TEST_F(GazeUiTest, DisabledGazeButtonsNoLongerAnswer) {
  auto* holder = SceneObject::Create("GazeButtons");
  auto* enable = ui_test::MakeImage("Enable", nullptr, {10, 10})->sceneObject()->AddComponent<Button>();
  auto* disable = ui_test::MakeImage("Disable", nullptr, {10, 10})->sceneObject()->AddComponent<Button>();
  holder->SetActive(false);
  auto* buttons = holder->AddComponent<devices::GazeButtonScript>();
  buttons->EnableGazeButton = enable;
  buttons->DisableGazeButton = disable;
  holder->SetActive(true);
  Step();
  ASSERT_TRUE(disable->sceneObject()->activeSelf());
  holder->SetActive(false);  // the panel goes away
  EXPECT_FALSE(enable->sceneObject()->activeSelf());
  EXPECT_FALSE(disable->sceneObject()->activeSelf());
  buttons->SwitchGazeParam();
  status.EnableGaze();
  status.DisableGaze();
  status.HandleControllerConnection(false);
  EXPECT_FALSE(enable->sceneObject()->activeSelf());
  EXPECT_FALSE(disable->sceneObject()->activeSelf());
  EXPECT_TRUE(enable->interactable());
  EXPECT_TRUE(disable->interactable());
  holder->SetActive(true);
  EXPECT_EQ(disable->sceneObject()->activeSelf(), status.IsGazeEnabled());
  EXPECT_EQ(enable->sceneObject()->activeSelf(), !status.IsGazeEnabled());
}

TEST_F(GazeUiTest, TheMenuSwitchGoesAwayWithoutGazeMode) {
  devices::DeviceSettings::SetCurrentForTests(std::make_unique<Headset>(false));
  auto* item = SceneObject::Create("GazeItem");
  item->AddComponent<devices::GazeActivationMenuItemScript>();
  Handle<SceneObject> handle(item);
  Step();
  Step();
  EXPECT_FALSE(handle.alive());
}

}  // namespace
