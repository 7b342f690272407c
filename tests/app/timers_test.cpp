// Countdown loaders and tooltips.
#include <gtest/gtest.h>

#include <memory>

#include "app/AppFixture.h"
#include "app/Timer.h"
#include "app/Tooltip.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/EventData.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace {

// Builds the two loaders without a page: each helper creates an object, assigns the image or
// slider the script draws on, and only then calls Init with the duration. The loaders do not run
// until the test calls StartTimer, and Seconds then moves the frames on.
class TimersTest : public app_test::AppFixture {
 protected:
  app::CircularTimerScript* Circle(float duration) {
    auto* o = engine::SceneObject::Create("Circle");
    auto* c = o->AddComponent<app::CircularTimerScript>();
    c->Loader = o->AddComponent<engine::Image>();
    c->Init(duration);
    return c;
  }
  app::TimerBarScript* Bar(float duration) {
    auto* o = engine::SceneObject::Create("Bar");
    auto* b = o->AddComponent<app::TimerBarScript>();
    b->Slider = o->AddComponent<engine::Slider>();
    b->LoaderBarImage = o->AddComponent<engine::Image>();
    b->Init(duration);
    return b;
  }
  // Counts 60 steps to the second. The added 0.5 rounds to the nearest step, so a product that
  // lands just under a whole number does not lose one: 1.1 seconds gives 66 steps.
  void Seconds(float s) {
    for (int i = 0; i < static_cast<int>(s * 60 + 0.5f); ++i) Step();
  }
};

// A timer of 2 seconds returns 0 while stopped. Start fills it to 2, a tick of 0.5 leaves 1.5, and
// a tick of 5 stops at 0 instead of going to -3.5.
TEST(TimerTest, TickCountsDownToZeroAndAStoppedTimerStays) {
  app::Timer t(2);
  EXPECT_EQ(t.Tick(0.5f), 0);  // stopped
  t.Start();
  EXPECT_FLOAT_EQ(t.Tick(0.5f), 1.5f);
  EXPECT_FLOAT_EQ(t.Tick(5), 0);
  EXPECT_FLOAT_EQ(t.Tick(1), 0);
  // Start fills the timer again after it ran out, so the 0 read below comes from Stop and not from
  // the earlier countdown.
  t.Start();
  t.Stop();
  EXPECT_EQ(t.RemainingSeconds, 0);
}

// The circle goes from 0 to 1 while the bar goes from 1 to 0. One step is 1/120 of the 2 seconds,
// about 0.008, so the tolerance of 0.02 at half time allows for two steps either way.
TEST_F(TimersTest, CircleFillsAndBarEmptiesOverTheDurationThenStay) {
  auto* circle = Circle(2);
  auto* bar = Bar(2);
  circle->StartTimer();
  bar->StartTimer();
  EXPECT_FLOAT_EQ(circle->Loader->fillAmount(), 0);
  EXPECT_FLOAT_EQ(bar->Slider->value(), 1);
  Seconds(1);
  EXPECT_NEAR(circle->Loader->fillAmount(), 0.5f, 0.02f);
  EXPECT_NEAR(bar->Slider->value(), 0.5f, 0.02f);
  // This brings the total to 2.1 seconds, just past the duration, so both must have reached their
  // end values exactly.
  Seconds(1.1f);
  EXPECT_FLOAT_EQ(circle->Loader->fillAmount(), 1);
  EXPECT_FLOAT_EQ(bar->Slider->value(), 0);
  Seconds(3);
  EXPECT_FLOAT_EQ(circle->Loader->fillAmount(), 1);
  EXPECT_FLOAT_EQ(bar->Slider->value(), 0);
  EXPECT_EQ(circle->timer.RemainingSeconds, 0);
}

TEST_F(TimersTest, StopHidesAtOnceAndResetRestartsWithoutShowing) {
  auto* bar = Bar(2);
  bar->StartTimer();
  Seconds(1);
  bar->StopTimer();
  EXPECT_FALSE(bar->sceneObject()->activeSelf());
  EXPECT_EQ(bar->timer.RemainingSeconds, 0);
  // Reset fills the timer to 2 and the slider to 1 but leaves the object inactive, so a stopped
  // bar does not reappear by being reset.
  bar->ResetTimer();
  EXPECT_FALSE(bar->sceneObject()->activeSelf());
  EXPECT_FLOAT_EQ(bar->timer.RemainingSeconds, 2);
  EXPECT_FLOAT_EQ(bar->Slider->value(), 1);
}

// With a duration of 0 there is no elapsed share to divide out, so the loaders have to go straight
// to their end values, full circle and empty bar, within one step.
TEST_F(TimersTest, ATimerOfNoDurationEndsAtOnce) {
  auto* circle = Circle(0);
  auto* bar = Bar(0);
  circle->StartTimer();
  bar->StartTimer();
  Step();
  EXPECT_FLOAT_EQ(circle->Loader->fillAmount(), 1);
  EXPECT_FLOAT_EQ(bar->Slider->value(), 0);
}

TEST_F(TimersTest, LoaderColourGoesToItsImage) {
  auto* circle = Circle(1);
  auto* bar = Bar(1);
  circle->SetLoaderColor(engine::Color(1, 0, 0, 1));
  bar->SetLoaderColor(engine::Color(0, 1, 0, 1));
  EXPECT_EQ(circle->Loader->color(), engine::Color(1, 0, 0, 1));
  EXPECT_EQ(bar->LoaderBarImage->color(), engine::Color(0, 1, 0, 1));
}

// Sets up one shared view and one control with a tooltip. The control stands at height 10 and the
// size is on its child, 2 high, so the expected positions below all start from 10 and that height
// of 2.
class TooltipTest : public TimersTest {
 protected:
  void SetUp() override {
    TimersTest::SetUp();
    auto* viewObject = engine::SceneObject::Create("TooltipView");
    label = viewObject->AddComponent<engine::Text>();
    view = viewObject->AddComponent<app::TooltipView>();
    view->tooltipText = label;
    control = engine::SceneObject::Create("Control");
    control->transform().set_position({1, 10, 2});
    auto* childObject = engine::SceneObject::Create("Body", &control->transform());
    auto* rect = childObject->AddComponent<engine::RectTransform>();
    rect->set_sizeDelta({4, 2});
    tooltip = control->AddComponent<app::Tooltip>();
    // The double backslash puts a backslash and the letter n into the text, not a line break.
    // Showing the tooltip turns the pair into a real line break, which the first test checks.
    tooltip->Text = "First line\\nSecond line";
  }
  engine::PointerEventData pointer;
  engine::Text* label = nullptr;
  app::TooltipView* view = nullptr;
  app::Tooltip* tooltip = nullptr;
  engine::SceneObject* control = nullptr;
};

TEST_F(TooltipTest, EnterShowsTwoLinesBelowTheControlAndHidesAfterFiveSeconds) {
  EXPECT_EQ(app::TooltipView::Instance(), view);
  EXPECT_FALSE(view->sceneObject()->activeSelf());
  tooltip->OnPointerEnter(pointer);
  EXPECT_TRUE(view->sceneObject()->activeSelf());
  EXPECT_EQ(label->text(), "First line\nSecond line");
  auto p = view->transform().position();
  // 1.7 times the height of 2 is 3.4, which puts the view at 6.6.
  EXPECT_FLOAT_EQ(p.y, 10 - 1.7f * 2);
  // On a scaled canvas the offset is 1.7 heights in the world, not 1.7 canvas units.
  tooltip->OnPointerExit(pointer);
  // At a scale of 0.01 the height in the world is 0.02, so the offset is 0.034 and the view stands
  // at 9.966.
  control->transform().set_localScale({0.01f, 0.01f, 0.01f});
  tooltip->OnPointerEnter(pointer);
  EXPECT_NEAR(view->transform().position().y, 10 - 1.7f * 2 * 0.01f, 1e-4f);
  // The five seconds are bracketed: still shown after 4.8, hidden after 5.2. The margins keep the
  // check clear of the exact step on which the view hides.
  Seconds(4.8f);
  EXPECT_TRUE(view->sceneObject()->activeSelf());
  Seconds(0.4f);
  EXPECT_FALSE(view->sceneObject()->activeSelf());
}

TEST_F(TooltipTest, ExitAndSelectionHide) {
  tooltip->OnPointerEnter(pointer);
  tooltip->OnPointerExit(pointer);
  EXPECT_FALSE(view->sceneObject()->activeSelf());
  tooltip->OnPointerEnter(pointer);
  engine::BaseEventData base;
  tooltip->OnSelect(base);
  EXPECT_FALSE(view->sceneObject()->activeSelf());
}

TEST_F(TooltipTest, AProfileWithoutTooltipsShowsOnlyWithTheOverride) {
  // The phone profile is the one without tooltips. The same tooltip is entered twice under it, so
  // the override flag alone makes the difference.
  SetProfile(std::make_unique<app_test::TestPhoneProfile>(), nullptr);
  tooltip->OnPointerEnter(pointer);
  EXPECT_FALSE(view->sceneObject()->activeSelf());
  tooltip->ShowOverrideDeviceSettings = true;
  tooltip->OnPointerEnter(pointer);
  EXPECT_TRUE(view->sceneObject()->activeSelf());
}

TEST_F(TooltipTest, OnAHeadsetTheOffsetIsFixed) {
  // The profile built with true is the headset one. The offset there is 0.6 whatever the control's
  // height, so the view is at 9.4 and not at 6.6.
  SetProfile(std::make_unique<app_test::TestDesktopProfile>(true), nullptr);
  tooltip->OnPointerEnter(pointer);
  EXPECT_FLOAT_EQ(view->transform().position().y, 10 - 0.6f);
}

}  // namespace
