// The radial menu on the main controller, headless with a fixed frame time of 10 ms: which
// sector the thumb points at, the 0.5 s hold that clicks, the frame of Show, the mode toggles and
// their chain, the fade while a tag is held.
#include <gtest/gtest.h>

#include <cmath>

#include "editor/EditorHandsFixture.h"
#include "editor/radialmenu/RadialItems.h"
#include "editor/radialmenu/RadialMenuScript.h"
#include "editor/radialmenu/TagMenuActions.h"
#include "engine/core/Resources.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace {

using editor::EditorState;
using Mode = EditorState::InteractionMode;

class RadialMenu : public editor_test::EditorHandsFixture {
 protected:
  void SetUp() override {
    EditorHandsFixture::SetUp();
    editor::RadialMenuTemplate::Register();
    menuObject = engine::Instantiate(editor::RadialMenuTemplate::Path, &controllerObject->transform());
    ASSERT_NE(menuObject, nullptr);
    menu = menuObject->GetComponent<editor::RadialMenuScript>();
    actions = menuObject->GetComponent<editor::TagMenuActions>();
    menu->Initialize(pointer);
    menu->Hide();
    editorScript->set_RadialMenu(menu);
  }
  // The thumb at that angle (degrees counter-clockwise from the right).
  void Point(float degrees) {
    const float r = degrees * 3.14159265f / 180;
    controller().pad = {0.9f * std::cos(r), 0.9f * std::sin(r)};
  }
  editor::RadialItemScript* Item(int i) { return dynamic_cast<editor::RadialItemScript*>(menu->radialItems[i].get()); }
  engine::SceneObject* menuObject = nullptr;
  editor::RadialMenuScript* menu = nullptr;
  editor::TagMenuActions* actions = nullptr;
};

TEST_F(RadialMenu, FourItemsCoverTheFourQuarters) {
  ASSERT_EQ(menu->radialItems.size(), 4u);
  struct Case {
    float angle;
    int item;
  };
  for (const Case& c : {Case{90, 0}, Case{45.5f, 0}, Case{134.5f, 0}, Case{135.5f, 1}, Case{180, 1}, Case{-135, 2},
                        Case{-90, 2}, Case{-45.5f, 2}, Case{-44.5f, 3}, Case{0, 3}, Case{44.5f, 3}}) {
    const float r = c.angle * 3.14159265f / 180;
    EXPECT_EQ(menu->GetCurrentSelection(std::cos(r), std::sin(r)), menu->radialItems[c.item].get()) << c.angle;
  }
  // Layout: item 0 at the top, the next ones counter-clockwise; each sector a quarter.
  const auto top = editor::RadialMenuScript::CalculateIconPosition(4, 0, 100);
  const auto left = editor::RadialMenuScript::CalculateIconPosition(4, 1, 100);
  EXPECT_NEAR(top.x, 0, 1e-3f);
  EXPECT_NEAR(top.y, 100, 1e-3f);
  EXPECT_NEAR(left.x, -100, 1e-3f);
  EXPECT_NEAR(left.y, 0, 1e-3f);
  EXPECT_NEAR(Item(0)->Sector->fillAmount(), 0.25f, 1e-6f);
  EXPECT_NEAR(Item(1)->Sector->transform().localEulerAngles().z, 315, 1e-3f);
}

TEST_F(RadialMenu, ItemCountsThatDoNotDivideTheCircleAndNoItemsSelectSafely) {
  // Seven items: the sector width is 51 degrees, the last 3 degrees lie past the last sector.
  for (int i = 0; i < 3; ++i) {
    auto* extra = engine::SceneObject::Create("Extra", &menuObject->transform());
    extra->AddComponent<editor::RadialItemScript>();
  }
  menu->AdjustRadialItem();
  ASSERT_EQ(menu->radialItems.size(), 7u);
  // 90 - 25 + 359 degrees: past 7 x 51.
  const float a = (90 - 25 - 1) * 3.14159265f / 180;
  EXPECT_EQ(menu->GetCurrentSelection(std::cos(a), std::sin(a)), menu->radialItems[6].get());
  // No items: no selection, and no crash.
  for (auto& item : menu->radialItems) item->sceneObject()->SetActive(false);
  menu->AdjustRadialItem();
  ASSERT_TRUE(menu->radialItems.empty());
  EXPECT_EQ(menu->GetCurrentSelection(0, 1), nullptr);
  menu->Show();
  Point(90);
  Step(3);
  EXPECT_EQ(menu->previousSelection.get(), nullptr);
}

TEST_F(RadialMenu, AHoldOfHalfASecondClicksAndAShorterOneDoesNot) {
  menu->Show();
  Step();  // the frame of Show is over
  Point(90);  // the move toggle
  Step();
  auto* move = Item(0);
  EXPECT_TRUE(move->Holding());
  Step(48);  // 0.49 s of touch in all
  EXPECT_EQ(EditorState::CurrentInteractionMode, Mode::None);
  EXPECT_GT(move->ProgressBar->fillAmount(), 0.9f);
  controller().pad = {0, 0};
  Step();
  EXPECT_EQ(EditorState::CurrentInteractionMode, Mode::None);
  EXPECT_EQ(move->ProgressBar->fillAmount(), 0);
  EXPECT_FALSE(move->Holding());
  // Again, for 0.5 s.
  Point(90);
  Step(51);
  EXPECT_EQ(EditorState::CurrentInteractionMode, Mode::InMoveMode);
  EXPECT_TRUE(dynamic_cast<editor::ToggleableRadialItemScript*>(move)->toggled);
  EXPECT_EQ(move->ProgressBar->fillAmount(), 0);
  // Still held: one click only.
  Step(100);
  EXPECT_EQ(EditorState::CurrentInteractionMode, Mode::InMoveMode);
}

TEST_F(RadialMenu, SlidingToAnotherSectorRestartsTheHoldThere) {
  menu->Show();
  Step();
  Point(90);
  Step(30);
  Point(180);  // rotate
  Step();
  EXPECT_FALSE(Item(0)->Holding());
  EXPECT_EQ(Item(0)->ProgressBar->fillAmount(), 0);
  EXPECT_TRUE(Item(1)->Holding());
  Step(30);
  EXPECT_EQ(EditorState::CurrentInteractionMode, Mode::None);
  Step(25);
  EXPECT_EQ(EditorState::CurrentInteractionMode, Mode::InRotateMode);
}

TEST_F(RadialMenu, TheFrameOfShowHighlightsButStartsNoHold) {
  Point(90);
  menu->Show();
  Step();
  EXPECT_EQ(menu->previousSelection.get(), Item(0));
  EXPECT_FALSE(Item(0)->Holding());
  Step(100);
  EXPECT_EQ(EditorState::CurrentInteractionMode, Mode::None);
  // A newly pointed item does start one.
  Point(-90);
  Step();
  EXPECT_TRUE(Item(2)->Holding());
  // The tag's name item highlights nothing and clears the highlight.
  Point(0);
  Step();
  EXPECT_EQ(menu->previousSelection.get(), nullptr);
  EXPECT_FALSE(Item(2)->Holding());
}

TEST_F(RadialMenu, MoveThenRotateEndsInRotateModeAndReleasesWhatWasHeld) {
  auto* h = MakeTag<editor::Image2DEditInteractionGoGoHandler>(model::Topic::TopicTypeEnum::Image2D, {0, 1.6f, 2});
  menu->Show();
  Step();
  Point(90);
  Step(52);
  ASSERT_EQ(EditorState::CurrentInteractionMode, Mode::InMoveMode);
  controller().pad = {0, 0};
  Step();
  Grab(h);
  EXPECT_FALSE(menu->TakesInput());
  menu->MakeActive();  // as if the tag had come back in the meantime: the chain still releases it
  Point(180);
  Step(52);
  EXPECT_EQ(EditorState::CurrentInteractionMode, Mode::InRotateMode);
  EXPECT_EQ(actions->currentToggledItem.get(), actions->RotateModeItem.get());
  EXPECT_FALSE(actions->MoveModeItem->toggled);
  EXPECT_EQ(h->GrabbingController(), nullptr);
  EXPECT_FALSE(pointer->gripTriggered);
  // Selecting the lit toggle again turns every mode off.
  controller().pad = {0, 0};
  Step();
  Point(180);
  Step(52);
  EXPECT_EQ(EditorState::CurrentInteractionMode, Mode::None);
  EXPECT_EQ(actions->currentToggledItem.get(), nullptr);
  // The reset of the editor turns the lit one off.
  actions->EnterResizeMode();
  actions->ResizeModeItem->toggled = true;
  menu->ResetMenu();
  EXPECT_EQ(EditorState::CurrentInteractionMode, Mode::None);
  EXPECT_FALSE(actions->ResizeModeItem->toggled);
}

TEST_F(RadialMenu, AHeldTagFadesTheMenuWhichTakesNoInputAndComesBackAtOnce) {
  auto* h = MakeTag<editor::Image2DEditInteractionGoGoHandler>(model::Topic::TopicTypeEnum::Image2D, {0, 1.6f, 2});
  menu->Show();
  Step();
  EXPECT_EQ(menu->Alpha(), 1);
  Grab(h);
  EXPECT_FALSE(menu->TakesInput());
  Step(25);
  EXPECT_NEAR(menu->Alpha(), 0.65f, 0.01f);
  // No input while faded: the thumb on the pad highlights nothing and leaves grabs allowed.
  Point(90);
  Step(25);
  EXPECT_NEAR(menu->Alpha(), 0.3f, 1e-4f);
  EXPECT_EQ(menu->previousSelection.get(), nullptr);
  EXPECT_FALSE(menu->IsBeingUsed());
  Step(10);
  EXPECT_NEAR(menu->Alpha(), 0.3f, 1e-4f);
  controller().pad = {0, 0};
  Release(h);
  EXPECT_TRUE(menu->TakesInput());
  EXPECT_EQ(menu->Alpha(), 1);
  // MakeActive during the fade jumps back to 1 and the fade stops.
  menu->MakeInactive();
  Step(10);
  EXPECT_LT(menu->Alpha(), 1);
  menu->MakeActive();
  EXPECT_EQ(menu->Alpha(), 1);
  Step(60);
  EXPECT_EQ(menu->Alpha(), 1);
}

TEST_F(RadialMenu, TheLabelShowsTheSelectedTagsName) {
  auto* h = MakeTag<editor::Image2DEditInteractionGoGoHandler>(model::Topic::TopicTypeEnum::Image2D, {0, 1.6f, 2});
  (void)h;
  view->Topic()->set_Name("Lighthouse");
  menu->Show();
  Step();
  auto* label = menu->radialItems[3]->GetComponentInChildren<engine::Text>(true);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "");
  EditorState::set_SelectedTopic(view);
  Step();
  EXPECT_EQ(label->text(), "Lighthouse");
  EditorState::set_SelectedTopic(nullptr);
  Step();
  EXPECT_EQ(label->text(), "");
}

}  // namespace
