// Pointer events over overlapping widgets, a collider, canvas groups, disabled controls and
// canvases of different sorting orders.
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/ui/PointerRay.h"
#include "support/TestEngine.h"
#include "UiTestScene.h"

using namespace engine;
using namespace ui_test;

namespace {

class EventSystemTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    journal = std::make_shared<Journal>();
    es = MakeEventSystem();
    canvas = MakeCanvas("Canvas", {400, 300}, {0, 0, 0});
    // The panel covers the canvas; two buttons overlap on x in [-0.25, 0.25] m, Front on top.
    panel = MakeImage("Panel", &canvas->transform(), {400, 300});
    panel->sceneObject()->AddComponent<Recorder>(journal);
    back = AddButton("Back", {-50, 0});
    front = AddButton("Front", {50, 0});
    // A cube to the right of the canvas, hit through the scene's colliders.
    auto* cube = SceneObject::Create("Cube");
    cube->transform().set_position({3, 0, 0});
    cube->AddComponent<BoxCollider>();
    cube->AddComponent<Recorder>(journal);
    SceneObject::Create("Physics Raycaster")->AddComponent<PhysicsRaycaster>();
    Step();
  }

  Button* AddButton(const std::string& name, Vector2 pos) {
    Image* img = MakeImage(name, &panel->transform(), {150, 100}, pos);
    img->sceneObject()->AddComponent<Recorder>(journal);
    auto* b = img->sceneObject()->AddComponent<Button>();
    b->onClick.Subscribe([this, name] { clicks.push_back(name); });
    return b;
  }

  // Moves the pointer and runs one frame; returns the events of that frame.
  Journal Move(float x, bool pressed = false, float y = 0) {
    journal->clear();
    es->SetPointer(1, RayAt(x, y, pressed));
    Step();
    return *journal;
  }

  std::shared_ptr<Journal> journal;
  std::vector<std::string> clicks;
  EventSystem* es = nullptr;
  Canvas* canvas = nullptr;
  Image* panel = nullptr;
  Button* back = nullptr;
  Button* front = nullptr;
};

}  // namespace

TEST_F(EventSystemTest, EnterExitAndClickFollowThePointerAcrossWidgetsAndACollider) {
  struct StepCase {
    float x;
    bool pressed;
    Journal expected;
  };
  std::vector<StepCase> steps = {
      {-1.8f, false, {"Panel enter"}},
      {-1.0f, false, {"Back enter"}},                  // Panel stays hovered: Back is its child
      {0.0f, false, {"Back exit", "Front enter"}},     // the overlap: Front is drawn above
      {0.0f, true, {"Front down"}},
      {0.0f, false, {"Front up", "Front click"}},
      {-1.0f, true, {"Front exit", "Back enter", "Back down"}},
      {0.0f, true, {"Back exit", "Front enter"}},      // pressed on Back, moved onto Front
      {0.0f, false, {"Back up"}},                      // released elsewhere: no click
      {3.0f, false, {"Front exit", "Panel exit", "Cube enter"}},
      {3.0f, true, {"Cube down"}},
      {3.0f, false, {"Cube up", "Cube click"}},
      {6.0f, false, {"Cube exit"}},
  };
  for (size_t i = 0; i < steps.size(); ++i)
    EXPECT_EQ(Move(steps[i].x, steps[i].pressed), steps[i].expected) << "step " << i << " at x " << steps[i].x;
  EXPECT_EQ(clicks, (std::vector<std::string>{"Front"}));
}

TEST_F(EventSystemTest, CanvasGroupThatDoesNotBlockRaycastsLetsTheWidgetBelowBeHit) {
  auto* group = front->sceneObject()->AddComponent<CanvasGroup>();
  group->blocksRaycasts = false;
  Move(0);
  Move(0, true);
  Move(0, false);
  EXPECT_EQ(clicks, (std::vector<std::string>{"Back"}));
  group->blocksRaycasts = true;
  Move(0, true);
  Move(0, false);
  EXPECT_EQ(clicks.back(), "Front");

  // A group above both buttons that is not interactable: hits still land, clicks do nothing.
  auto* panelGroup = panel->sceneObject()->AddComponent<CanvasGroup>();
  panelGroup->interactable = false;
  EXPECT_FALSE(front->IsInteractable());
  Move(0, true);
  EXPECT_EQ(Move(0, false), (Journal{"Front up", "Front click"}));
  EXPECT_EQ(clicks.size(), 2u);
}

TEST_F(EventSystemTest, DisabledButtonIsIgnored) {
  struct Case {
    const char* what;
    void (*disable)(Button*);
    Journal releaseEvents;
  };
  std::vector<Case> cases = {
      // Not interactable: the events arrive, onClick does not run.
      {"not interactable", [](Button* b) { b->set_interactable(false); }, {"Front up", "Front click"}},
      // Component disabled: the graphic still takes the hit, the button gets nothing.
      {"component disabled", [](Button* b) { b->set_enabled(false); }, {"Front up", "Front click"}},
  };
  for (auto& c : cases) {
    front->set_interactable(true);
    front->set_enabled(true);
    c.disable(front);
    Move(-1.8f);
    Move(0);
    Move(0, true);
    EXPECT_EQ(Move(0, false), c.releaseEvents) << c.what;
    EXPECT_TRUE(clicks.empty()) << c.what;
  }
  EXPECT_EQ(front->currentSelectionState(), SelectionState::Normal);  // enabled again below
  front->set_enabled(true);
  front->set_interactable(true);
  Move(0, true);
  Move(0, false);
  EXPECT_EQ(clicks, (std::vector<std::string>{"Front"}));
}

TEST_F(EventSystemTest, HigherSortingOrderWinsOverDistance) {
  // Two more canvases in front of the first, overlapping at x = 5.
  Canvas* nearCanvas = MakeCanvas("NearCanvas", {100, 100}, {5, 0, -2});
  Canvas* farCanvas = MakeCanvas("FarCanvas", {100, 100}, {5, 0, -1});
  MakeImage("NearImage", &nearCanvas->transform(), {100, 100})->sceneObject()->AddComponent<Recorder>(journal);
  MakeImage("FarImage", &farCanvas->transform(), {100, 100})->sceneObject()->AddComponent<Recorder>(journal);
  Step();
  struct Case {
    int nearOrder, farOrder;
    std::string expected;
  };
  for (Case c : {Case{0, 0, "NearImage"}, Case{0, 5, "FarImage"}, Case{7, 5, "NearImage"}}) {
    nearCanvas->set_sortingOrder(c.nearOrder);
    farCanvas->set_sortingOrder(c.farOrder);
    Move(6);  // away
    Journal j = Move(5);
    ASSERT_FALSE(j.empty());
    EXPECT_EQ(j.front(), c.expected + " enter") << c.nearOrder << "/" << c.farOrder;
  }
}

TEST_F(EventSystemTest, CollidersInTheBlockingMaskHideGraphicsBehindThem) {
  auto* wall = SceneObject::Create("Wall");
  wall->transform().set_position({0, 0, -1});
  wall->AddComponent<BoxCollider>()->size = Vector3(0.2f, 0.2f, 0.2f);
  wall->AddComponent<Recorder>(journal);
  auto* raycaster = canvas->GetComponent<GraphicRaycaster>();
  raycaster->blockingObjects = GraphicRaycaster::BlockingObjects::None;
  EXPECT_EQ(Move(0), (Journal{"Wall enter"}));  // nearer, same sorting order: the wall wins anyway
  PointerEventData* d = es->GetPointerEventData(1);
  std::vector<RaycastResult> all;
  es->RaycastAll(*d, all);
  ASSERT_GE(all.size(), 3u);  // wall, Front, Back, Panel
  raycaster->blockingObjects = GraphicRaycaster::BlockingObjects::ThreeD;
  es->RaycastAll(*d, all);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].object.get(), wall);
}

TEST_F(EventSystemTest, DisabledEventSystemSendsNothingAndReleasesHover) {
  Move(0);
  journal->clear();
  es->set_enabled(false);
  EXPECT_EQ(*journal, (Journal{"Front exit", "Panel exit"}));
  EXPECT_EQ(EventSystem::current(), nullptr);
  EXPECT_TRUE(Move(-1.0f, true).empty());
  EXPECT_TRUE(Move(-1.0f, false).empty());
  es->set_enabled(true);
  EXPECT_EQ(EventSystem::current(), es);
  EXPECT_EQ(Move(-1.0f), (Journal{"Back enter", "Panel enter"}));  // deepest first
}

TEST_F(EventSystemTest, HandlersMayDestroyWhatThePointerIsOver) {
  front->onClick.Subscribe([this] { Destroy(front->sceneObject()); });
  Move(0);
  Move(0, true);
  Move(0, false);
  Journal j = Move(0);  // Front is gone: Back is under the pointer now
  EXPECT_EQ(j, (Journal{"Back enter"}));
  SceneObject* over = ExecuteEvents::GetEventHandler<IPointerClickHandler>(back->sceneObject());
  EXPECT_EQ(over, back->sceneObject());
}

TEST_F(EventSystemTest, SelectionFollowsPressesAndDeselectsElsewhere) {
  Move(0, true);
  Move(0, false);
  EXPECT_EQ(es->currentSelectedObject(), front->sceneObject());
  EXPECT_EQ(front->currentSelectionState(), SelectionState::Selected);
  Move(-1.8f, true);  // the bare panel
  Move(-1.8f, false);
  EXPECT_EQ(es->currentSelectedObject(), nullptr);
  EXPECT_EQ(front->currentSelectionState(), SelectionState::Normal);
}

TEST_F(EventSystemTest, MouseTouchAndRayPointersReachTheSameWidgets) {
  Input::Reset();
  auto* camObj = SceneObject::Create("Main Camera");
  camObj->tag = "MainCamera";
  camObj->transform().set_position({0, 0, -5});
  Camera* cam = camObj->AddComponent<Camera>();
  es->processMouse = true;
  es->processTouches = true;

  Vector3 onFront = cam->WorldToScreenPoint({0.8f, 0, 0});
  InputFeed::MouseMove({onFront.x, onFront.y});
  Step();
  InputFeed::MouseButton(0, true);
  Step();
  InputFeed::MouseButton(0, false);
  Step();
  EXPECT_EQ(clicks, (std::vector<std::string>{"Front"}));
  EXPECT_TRUE(es->IsPointerOverGameObject(-1));

  Vector3 onBack = cam->WorldToScreenPoint({-1.0f, 0, 0});
  InputFeed::TouchInput(3, InputFeed::TouchEvent::Down, {onBack.x, onBack.y});
  Step();
  InputFeed::TouchInput(3, InputFeed::TouchEvent::Up, {onBack.x, onBack.y});
  Step();
  EXPECT_EQ(clicks.back(), "Back");
  EXPECT_EQ(es->GetPointerEventData(3), nullptr);  // an ended touch is forgotten

  // Pressed and released between two frames (a touchpad or screen tap): still one click.
  clicks.clear();
  InputFeed::MouseButton(0, true);
  InputFeed::MouseButton(0, false);
  Step();
  InputFeed::TouchInput(4, InputFeed::TouchEvent::Down, {onBack.x, onBack.y});
  InputFeed::TouchInput(4, InputFeed::TouchEvent::Up, {onBack.x, onBack.y});
  Step(2);
  EXPECT_EQ(clicks, (std::vector<std::string>{"Front", "Back"}));
  EXPECT_EQ(es->GetPointerEventData(4), nullptr);

  // A controller ray pointing at the cube.
  auto* controller = SceneObject::Create("Controller");
  controller->transform().set_position({3, 0, -5});
  auto* ray = controller->AddComponent<PointerRay>();
  Step(2);
  journal->clear();
  ray->pressed = true;
  Step(2);
  ray->pressed = false;
  Step(2);
  EXPECT_EQ(*journal, (Journal{"Cube down", "Cube up", "Cube click"}));
  journal->clear();
  ray->set_enabled(false);  // the pointer goes away at once
  EXPECT_EQ(*journal, (Journal{"Cube exit"}));
  Input::Reset();
}
