// Toggles, sliders, scroll bars, scroll views, drop-downs and input fields, driven by pointer
// rays through the event system or from code.
#include <gtest/gtest.h>

#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "support/TestEngine.h"
#include "UiTestScene.h"

using namespace engine;
using namespace ui_test;

namespace {

class WidgetsTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    Input::Reset();
    es = MakeEventSystem();
    // 1 unit = 1 cm; the canvas spans x, y in [-2, 2] m.
    canvas = MakeCanvas("Canvas", {400, 400}, {0, 0, 0});
  }
  void TearDown() override {
    Input::Reset();
    TestEngine::TearDown();
  }
  // Pointer at canvas units (x, y); one frame.
  void PointAt(Vector2 units, bool pressed = false) {
    es->SetPointer(7, RayAt(units.x / 100, units.y / 100, pressed));
    Step();
  }
  void ClickAt(Vector2 units) {
    PointAt(units);
    PointAt(units, true);
    PointAt(units, false);
  }
  EventSystem* es = nullptr;
  Canvas* canvas = nullptr;
};

}  // namespace

TEST_F(WidgetsTest, TogglesNotifyUnlessAskedNotToAndGroupsKeepOneOn) {
  auto* group = SceneObject::Create("Group", &canvas->transform())->AddComponent<ToggleGroup>();
  std::vector<Toggle*> toggles;
  std::vector<std::string> log;
  for (int i = 0; i < 3; ++i) {
    Image* img = MakeImage("T" + std::to_string(i), &canvas->transform(), {50, 50}, {-100.0f + 100 * i, 0});
    auto* t = img->sceneObject()->AddComponent<Toggle>();
    t->set_group(group);
    t->onValueChanged.Subscribe([&log, i](bool on) { log.push_back(std::to_string(i) + (on ? " on" : " off")); });
    toggles.push_back(t);
  }
  Step();
  toggles[0]->SetIsOnWithoutNotify(true);
  EXPECT_TRUE(log.empty());
  ClickAt({0, 0});  // the middle toggle
  EXPECT_EQ(log, (std::vector<std::string>{"0 off", "1 on"}));
  log.clear();
  ClickAt({0, 0});  // the only one on stays on in a group without switch-off
  EXPECT_TRUE(toggles[1]->isOn());
  EXPECT_TRUE(log.empty());
  group->allowSwitchOff = true;
  ClickAt({0, 0});
  EXPECT_EQ(log, (std::vector<std::string>{"1 off"}));
  EXPECT_FALSE(group->AnyTogglesOn());
}

// A toggle made on a shown page, its check mark given afterwards (as a list of options is built):
// the mark shows only on the toggles that are on, whatever state they were set to.
TEST_F(WidgetsTest, AToggleMadeOnAShownPageShowsItsCheckOnlyWhenOn) {
  Step();
  for (bool on : {false, true}) {
    Image* box = MakeImage(on ? "On" : "Off", &canvas->transform(), {50, 50});
    auto* toggle = box->sceneObject()->AddComponent<Toggle>();
    Image* check = MakeImage("Check", box->rectTransform(), {30, 30});
    toggle->graphic = check;
    toggle->SetIsOnWithoutNotify(on);
    Step();
    EXPECT_EQ(check->tint().a, on ? 1.0f : 0.0f) << (on ? "on" : "off");
  }
}

TEST_F(WidgetsTest, SliderValueFromDragsAndCode) {
  RectTransform* area = MakeRect("Slider", &canvas->transform(), {200, 20});
  auto* slider = area->sceneObject()->AddComponent<Slider>();
  MakeImage("Background", area, {200, 20});
  RectTransform* fillArea = MakeRect("Fill Area", area, {200, 20});
  RectTransform* fill = MakeImage("Fill", fillArea, {0, 0})->rectTransform();
  slider->fillRect = fill;
  slider->set_minValue(0);
  slider->set_maxValue(10);
  std::vector<float> values;
  slider->onValueChanged.Subscribe([&](float v) { values.push_back(v); });
  Step();

  PointAt({-50, 0});
  PointAt({-50, 0}, true);  // a quarter of the way
  EXPECT_NEAR(slider->value(), 2.5f, 1e-3f);
  PointAt({50, 0}, true);  // dragged to three quarters
  EXPECT_NEAR(slider->value(), 7.5f, 1e-3f);
  PointAt({500, 0}, true);  // past the end: off the canvas, the drag keeps using the slider's plane
  EXPECT_FLOAT_EQ(slider->value(), 10);
  PointAt({500, 0}, false);
  EXPECT_FLOAT_EQ(fill->anchorMax().x, 1);

  values.clear();
  slider->SetValueWithoutNotify(4);
  EXPECT_TRUE(values.empty());
  EXPECT_FLOAT_EQ(fill->anchorMax().x, 0.4f);
  slider->set_wholeNumbers(true);
  slider->set_value(6.6f);
  EXPECT_EQ(values, (std::vector<float>{7}));
  slider->set_value(-3);
  EXPECT_FLOAT_EQ(slider->value(), 0);
  EXPECT_FLOAT_EQ(slider->normalizedValue(), 0);
}

TEST_F(WidgetsTest, ScrollViewScrollsClampsAndDrivesItsScrollbar) {
  // A 200 x 100 viewport over a 200 x 500 list of 10 items.
  RectTransform* view = MakeImage("Scroll View", &canvas->transform(), {200, 100})->rectTransform();
  auto* scroll = view->sceneObject()->AddComponent<ScrollRect>();
  view->sceneObject()->AddComponent<RectMask2D>();
  RectTransform* content = MakeRect("Content", view, {200, 500});
  content->set_anchorMin({0, 1});
  content->set_anchorMax({1, 1});
  content->set_pivot({0.5f, 1});
  content->set_sizeDelta({0, 500});
  content->set_anchoredPosition({0, 0});
  auto* list = content->sceneObject()->AddComponent<VerticalLayoutGroup>();
  list->childForceExpandHeight = false;
  std::vector<Button*> items;
  std::vector<int> clicked;
  for (int i = 0; i < 10; ++i) {
    Image* img = MakeImage("Item" + std::to_string(i), content, {200, 50});
    img->sceneObject()->AddComponent<LayoutElement>()->set_preferredHeight(50);
    auto* b = img->sceneObject()->AddComponent<Button>();
    b->onClick.Subscribe([&clicked, i] { clicked.push_back(i); });
    items.push_back(b);
  }
  scroll->content = content;
  scroll->horizontal = false;
  scroll->movementType = ScrollRect::MovementType::Clamped;
  RectTransform* barRt = MakeImage("Scrollbar", &canvas->transform(), {20, 100}, {120, 0})->rectTransform();
  auto* bar = barRt->sceneObject()->AddComponent<Scrollbar>();
  bar->direction = Scrollbar::Direction::BottomToTop;
  bar->handleRect = MakeImage("Handle", barRt, {0, 0})->rectTransform();
  scroll->set_verticalScrollbar(bar);
  scroll->verticalScrollbarVisibility = ScrollRect::ScrollbarVisibility::AutoHide;
  Step(2);

  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1, 1e-3f);  // at the top
  EXPECT_NEAR(bar->size(), 0.2f, 1e-3f);
  // Items outside the viewport are masked: a ray below it hits nothing of the list.
  ClickAt({0, -75});
  EXPECT_TRUE(clicked.empty());
  ClickAt({0, 25});
  EXPECT_EQ(clicked, (std::vector<int>{0}));

  // Scrolling down 120 units (a scroll delta of -120 moves the content up).
  PointerState s = RayAt(0, 0);
  s.scrollDelta = {0, -120};
  es->SetPointer(7, s);
  Step();
  es->SetPointer(7, RayAt(0, 0));
  Step();
  EXPECT_NEAR(content->anchoredPosition().y, 120, 1e-3f);
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1 - 120.0f / 400, 1e-3f);
  EXPECT_NEAR(bar->value(), 1 - 120.0f / 400, 1e-3f);
  clicked.clear();
  ClickAt({0, 25});  // now item 2 (120 + 25 from the top of the list, 50 per item)
  EXPECT_EQ(clicked, (std::vector<int>{2}));

  // Clamped at the end; the scroll bar drives the view back to the top.
  s.scrollDelta = {0, -10000};
  es->SetPointer(7, s);
  Step();
  EXPECT_NEAR(content->anchoredPosition().y, 400, 1e-3f);
  bar->set_value(1);
  EXPECT_NEAR(content->anchoredPosition().y, 0, 1e-3f);

  // Content that fits hides an auto-hidden scroll bar.
  content->set_sizeDelta({0, 80});
  content->sceneObject()->GetComponent<VerticalLayoutGroup>()->set_enabled(false);
  Step();
  EXPECT_FALSE(barRt->sceneObject()->activeSelf());
}

TEST_F(WidgetsTest, DropdownOpensAListAboveEverythingAndClosesOnChoiceOrOutsideClick) {
  RectTransform* rt = MakeImage("Dropdown", &canvas->transform(), {200, 40}, {0, 100})->rectTransform();
  auto* dd = rt->sceneObject()->AddComponent<Dropdown>();
  auto* caption = MakeRect("Label", rt, {200, 40})->sceneObject()->AddComponent<Text>();
  caption->raycastTarget = false;
  dd->captionText = caption;
  dd->itemHeight = 40;
  dd->AddOptions({"English", "Français", "Deutsch"});
  EXPECT_EQ(caption->text(), "English");
  // Something under where the list will open.
  auto* under = MakeImage("Under", &canvas->transform(), {200, 200}, {0, -20})->sceneObject()->AddComponent<Button>();
  int underClicks = 0;
  under->onClick.Subscribe([&] { ++underClicks; });
  std::vector<int> chosen;
  dd->onValueChanged.Subscribe([&](int v) { chosen.push_back(v); });
  int shown = 0;
  dd->onShow.Subscribe([&](RectTransform& list) {
    ++shown;
    EXPECT_EQ(list.sceneObject()->name, "Dropdown List");
  });
  Step();

  ClickAt({0, 100});
  ASSERT_TRUE(dd->IsExpanded());
  EXPECT_EQ(shown, 1);
  Step();
  // The list hangs under the control: items at y = 60, 20, -20 (40 units each).
  ClickAt({0, 20});
  EXPECT_EQ(chosen, (std::vector<int>{1}));
  EXPECT_EQ(caption->text(), "Français");
  EXPECT_FALSE(dd->IsExpanded());
  EXPECT_EQ(underClicks, 0);  // the list was above the button

  Step();
  ClickAt({0, 100});
  ASSERT_TRUE(dd->IsExpanded());
  Step();
  ClickAt({150, -150});  // outside: the blocker takes it
  EXPECT_FALSE(dd->IsExpanded());
  EXPECT_EQ(underClicks, 0);
  EXPECT_EQ(chosen.size(), 1u);
  Step();
  ClickAt({0, -20});
  EXPECT_EQ(underClicks, 1);

  dd->SetValueWithoutNotify(2);
  EXPECT_EQ(caption->text(), "Deutsch");
  EXPECT_EQ(chosen.size(), 1u);
}

TEST_F(WidgetsTest, InputFieldTypesEditsMasksAndSubmits) {
  RectTransform* rt = MakeImage("Field", &canvas->transform(), {300, 50})->rectTransform();
  auto* field = rt->sceneObject()->AddComponent<InputField>();
  auto* label = MakeRect("Text", rt, {280, 40})->sceneObject()->AddComponent<Text>();
  auto* placeholder = MakeRect("Placeholder", rt, {280, 40})->sceneObject()->AddComponent<Text>();
  placeholder->set_text("Password");
  field->textComponent = label;
  field->placeholder = placeholder;
  std::vector<std::string> events;
  field->onValueChanged.Subscribe([&](const std::string& s) { events.push_back("change " + s); });
  field->onEndEdit.Subscribe([&](const std::string& s) { events.push_back("end " + s); });
  field->onSubmit.Subscribe([&](const std::string& s) { events.push_back("submit " + s); });
  Step();

  ClickAt({0, 0});
  ASSERT_TRUE(field->isFocused());
  EXPECT_EQ(es->currentSelectedObject(), rt->sceneObject());
  InputFeed::Text("héllo");
  Step();
  EXPECT_EQ(field->text(), "héllo");
  EXPECT_EQ(field->caretPosition(), 5);
  EXPECT_FALSE(placeholder->enabled());
  field->ProcessKey(KeyCode::LeftArrow);
  field->ProcessKey(KeyCode::LeftArrow);
  field->ProcessText("\b");  // erases the character before the caret
  EXPECT_EQ(field->text(), "hélo");
  field->ProcessKey(KeyCode::End);
  field->set_contentType(InputField::ContentType::Password);
  EXPECT_EQ(label->text(), "****");
  Step(3);
  SceneObject* caret = label->transform().childCount() ? label->transform().GetChild(0)->sceneObject() : nullptr;
  ASSERT_TRUE(caret);
  events.clear();
  field->ProcessText("!\n");
  EXPECT_EQ(events, (std::vector<std::string>{"change hélo!", "end hélo!", "submit hélo!"}));
  EXPECT_FALSE(field->isFocused());
  EXPECT_FALSE(caret->activeSelf());

  // Escape gives back the text from before the edit.
  ClickAt({0, 0});
  field->ProcessText("xyz");
  events.clear();
  field->ProcessKey(KeyCode::Escape);
  EXPECT_EQ(field->text(), "hélo!");  // the selection from focusing was replaced, then restored
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(events.back(), "end hélo!");
}

TEST_F(WidgetsTest, InputFieldKeepsOnlyWhatItsContentTypeAllows) {
  auto* field = MakeRect("Field", &canvas->transform(), {300, 50})->sceneObject()->AddComponent<InputField>();
  struct Case {
    InputField::ContentType type;
    int limit;
    std::string typed, expected;
  };
  std::vector<Case> cases = {
      {InputField::ContentType::Standard, 0, "a b\tc\nd", "a bcd"},
      {InputField::ContentType::IntegerNumber, 0, "-12-3a4", "-1234"},
      {InputField::ContentType::DecimalNumber, 0, "3.1.4", "3.14"},
      {InputField::ContentType::Pin, 4, "12a3456", "1234"},
      {InputField::ContentType::Alphanumeric, 0, "ab_c-1", "abc1"},
      {InputField::ContentType::EmailAddress, 0, "me @a@b.c", "me@ab.c"},
      {InputField::ContentType::Standard, 3, "ünïcode", "ünï"},
  };
  for (auto& c : cases) {
    field->set_text("");
    field->set_contentType(c.type);
    field->characterLimit = c.limit;
    field->set_text(c.typed);
    EXPECT_EQ(field->text(), c.expected) << c.typed;
  }
}
