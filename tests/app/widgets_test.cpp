// The styled components of the pages.
#include <gtest/gtest.h>

#include "app/AppFixture.h"
#include "app/MorvelWidgets.h"
#include "app/pages/Instructions.h"
#include "common/Strings.h"
#include "common/Widgets.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace {

// Builds widgets by hand in place of a page. The scripts draw through their internal references,
// so these are filled in before UpdateDisplay or a step makes a script use them.
class WidgetsTest : public app_test::AppFixture {
 protected:
  // A button with its label, layout and two icon slots.
  app::MorvelButtonScript* Button() {
    auto* o = engine::SceneObject::Create("Button");
    auto* b = o->AddComponent<app::MorvelButtonScript>();
    b->_buttonInternalReferences.Button = o->AddComponent<engine::Button>();
    b->_buttonInternalReferences.LayoutController = o->AddComponent<engine::HorizontalLayoutGroup>();
    b->_buttonInternalReferences.ButtonText = engine::SceneObject::Create("Text", &o->transform())->AddComponent<engine::Text>();
    // The loop runs over the addresses of the two slot fields, so the assignment at its end stores
    // each new icon script in the button itself.
    for (auto* slot : {&b->_buttonInternalReferences.StartIcon, &b->_buttonInternalReferences.EndIcon}) {
      auto* icon = engine::SceneObject::Create("Icon", &o->transform());
      auto* script = icon->AddComponent<app::MorvelIconScript>();
      script->_iconInternalReferences.Icon = icon->AddComponent<engine::Image>();
      script->_iconInternalReferences.LayoutElement = icon->AddComponent<engine::LayoutElement>();
      *slot = script;
    }
    // This is a string key and not the shown text: with no custom text the button shows the entry
    // Strings::Close.
    b->ButtonText = "Close";
    return b;
  }
  static std::shared_ptr<engine::Sprite> AnySprite() {
    auto texture = std::make_shared<engine::Texture2D>(4, 4);
    return engine::Sprite::Create(texture, engine::Rect(0, 0, 4, 4), {0.5f, 0.5f});
  }
};

TEST_F(WidgetsTest, ButtonLabelAndIconSlots) {
  // A custom text wins over the key. Setting it to empty brings back the localized entry, not an
  // empty label.
  app::MorvelButtonScript* b = Button();
  b->set_CustomButtonText("Custom");
  b->UpdateDisplay(true);
  EXPECT_EQ(b->_buttonInternalReferences.ButtonText->text(), "Custom");
  b->set_CustomButtonText("");
  b->UpdateDisplay(true);
  EXPECT_EQ(b->_buttonInternalReferences.ButtonText->text(), std::string(app::Strings::Close));

  // An icon makes its slot 32 wide and the left padding 16. Without one the slot shrinks to width
  // 0 but keeps its height of 32, and the padding falls to 8.
  b->StartIcon = AnySprite();
  b->UpdateDisplay(true);
  auto* start = b->_buttonInternalReferences.StartIcon.get();
  EXPECT_EQ(start->IconSize, app::IconSizeEnum::Small);
  EXPECT_EQ(start->_iconInternalReferences.LayoutElement->preferredWidth(), 32);
  EXPECT_EQ(b->_buttonInternalReferences.LayoutController->padding.left, 16);
  b->StartIcon = nullptr;
  b->UpdateDisplay(true);
  EXPECT_EQ(start->_iconInternalReferences.LayoutElement->preferredWidth(), 0);
  EXPECT_EQ(start->_iconInternalReferences.LayoutElement->preferredHeight(), 32);
  EXPECT_EQ(b->_buttonInternalReferences.LayoutController->padding.left, 8);
  b->Disabled = true;
  b->UpdateDisplay(false);
  EXPECT_FALSE(b->_buttonInternalReferences.Button->interactable());
}

TEST_F(WidgetsTest, SwitchRaisesOnClickOnlyAndSetStateRedrawsOnChange) {
  auto* o = engine::SceneObject::Create("Switch");
  auto* s = o->AddComponent<app::MorvelSwitchButtonScript>();
  s->_switchInternalReferences.ButtonScript = Button();
  s->_switchInternalReferences.RoundSprite = AnySprite();
  s->_isOnByDefault = true;
  std::vector<bool> raised;
  // The subscription is held for the whole test, so the empty list checked further down means that
  // nothing was raised, not that nobody listened.
  auto sub = s->_onClick.Subscribe([&](bool on) { raised.push_back(on); });
  // The default state is taken over when the script starts, so a step has to run before _isOn can
  // be read.
  Step();
  EXPECT_TRUE(s->_isOn);
  // The round sprite marks the state by its side: in the end slot when on, in the start slot when
  // off.
  EXPECT_EQ(s->_switchInternalReferences.ButtonScript->EndIcon, s->_switchInternalReferences.RoundSprite);
  const int before = s->redraws;
  // Setting the state it already has costs no redraw, and a real change costs exactly one. Neither
  // tells the subscribers.
  s->SetState(true);
  EXPECT_EQ(s->redraws, before);
  s->SetState(false);
  EXPECT_EQ(s->redraws, before + 1);
  EXPECT_EQ(s->_switchInternalReferences.ButtonScript->StartIcon, s->_switchInternalReferences.RoundSprite);
  EXPECT_TRUE(raised.empty());
  // The switch was just set to off, so one click turns it on and raises a single true.
  s->_switchInternalReferences.ButtonScript->_buttonInternalReferences.Button->onClick.Invoke();
  EXPECT_EQ(raised, (std::vector<bool>{true}));
}

TEST(RatioResponsive, PhoneModeNeedsAMobilePortraitScreenOfRatio175) {
  struct Case {
    bool mobile;
    int w, h;
    bool phone;
  };
  // The ratio is height over width and 1.75 itself counts: 1750 by 1000 is phone mode, 1600 by
  // 1000 is 1.6 and is not. A screen of 0 by 0 has no ratio and must give false.
  for (const Case& c : {Case{true, 1080, 2160, true}, Case{true, 2160, 1080, false}, Case{true, 1000, 1600, false},
                        Case{false, 1080, 2160, false}, Case{true, 0, 0, false}, Case{true, 1000, 1750, true}})
    EXPECT_EQ(app::MorvelRatioResponsiveScript::IsPhoneMode(c.mobile, c.w, c.h), c.phone) << c.w << "x" << c.h;
}

TEST_F(WidgetsTest, MaskedMirrorFollowsEverySourceChange) {
  auto* source = engine::SceneObject::Create("Source")->AddComponent<engine::Text>();
  source->set_text("abcde");
  auto* o = engine::SceneObject::Create("Mirror");
  auto* own = o->AddComponent<engine::Text>();
  o->AddComponent<app::CopyTextWithChars>()->textToCopy = source;
  Step();
  EXPECT_EQ(own->text(), "*****");
  // The new source text is as long as the old one, so its mask is the same five stars. Overwriting
  // the mirror's own text shows that the mask is written again for the new source, not skipped
  // because it would look the same.
  source->set_text("vwxyz");
  own->set_text("changed elsewhere");
  Step();
  EXPECT_EQ(own->text(), "*****");
  source->set_text("\xC3\xA9t\xC3\xA9");  // three characters in five bytes
  Step();
  EXPECT_EQ(own->text(), "***");
}

TEST_F(WidgetsTest, CyclerWrapsAndScrollButtonsStepByTheHandle) {
  auto* cycler = engine::SceneObject::Create("Cycler")->AddComponent<app::SwitchUI>();
  std::vector<engine::SceneObject*> canvases;
  for (int i = 0; i < 3; ++i) {
    canvases.push_back(engine::SceneObject::Create("Canvas"));
    // Only the last canvas is active, in line with the currentIndex of 2 set below. NextUI then
    // wraps from 2 to 0, showing the first canvas and hiding the last.
    canvases.back()->SetActive(i == 2);
    cycler->canvas.push_back(canvases.back());
  }
  cycler->currentIndex = 2;
  cycler->NextUI();
  EXPECT_EQ(cycler->currentIndex, 0);
  EXPECT_TRUE(canvases[0]->activeSelf());
  EXPECT_FALSE(canvases[2]->activeSelf());

  auto* barObject = engine::SceneObject::Create("Bar");
  barObject->AddComponent<engine::RectTransform>();
  auto* bar = barObject->AddComponent<engine::Scrollbar>();
  // Each click moves the value by the handle size of 0.3 and keeps it within range. Up from 0.8
  // would give 1.1 and stops at 1, then down gives 0.7.
  bar->set_size(0.3f);
  bar->set_value(0.8f);
  auto* up = barObject->AddComponent<app::ScrollbarButtonScript>();
  up->_scrollbar = bar;
  // No direction has been set yet, so this click also checks that a button steps up by default.
  up->OnClick();
  EXPECT_FLOAT_EQ(bar->value(), 1.0f);
  up->_buttonDirection = app::ScrollbarButtonScript::ButtonDirection::Down;
  up->OnClick();
  EXPECT_NEAR(bar->value(), 0.7f, 1e-5);
}

TEST(ArabicStringFixer, HidesVowelMarksAndUsesHinduDigitsInArabicTextsOnly) {
  EXPECT_FALSE(app::ArabicStringFixerScript::NeedsFix("Level 12"));
  const std::string arabic = "\xD8\xAF\xD9\x8E\xD8\xB1\xD8\xB3 12";  // "dal, fatha, ra, sin 12"
  ASSERT_TRUE(app::ArabicStringFixerScript::NeedsFix(arabic));
  // The fatha, the bytes D9 8E, is gone, and 1 and 2 have become the Arabic-Indic digits. The
  // letters and the space keep their order.
  EXPECT_EQ(app::ArabicStringFixerScript::Fix(arabic), "\xD8\xAF\xD8\xB1\xD8\xB3 \xD9\xA1\xD9\xA2");
}

TEST(IMG2SpriteTest, LargePicturesAreScaledToTheLimit) {
  using app::IMG2Sprite::FittedSize;
  // The longer side is brought down to 4096 and the other side follows in proportion: 8192 by 2048
  // is halved, and 3000 by 9000 gives 3000 * 4096 / 9000 = 1365.3, kept as 1365. A picture exactly
  // at the limit is unchanged.
  EXPECT_EQ(FittedSize(8192, 2048), (std::pair<int, int>{4096, 1024}));
  EXPECT_EQ(FittedSize(4096, 4096), (std::pair<int, int>{4096, 4096}));
  EXPECT_EQ(FittedSize(3000, 9000), (std::pair<int, int>{1365, 4096}));
  // A file that cannot be loaded gives null, so callers have to check the result.
  EXPECT_EQ(app::IMG2Sprite::LoadNewSprite("/nonexistent/picture.png"), nullptr);
  auto sprite = app::IMG2Sprite::LoadNewSprite(std::string(MORVEL_SOURCE_DIR) + "/tests/fixtures/experiences/sky360.png");
  ASSERT_TRUE(sprite);
  // The pivot is the sprite's corner and not its centre, and the sprite spans the full width of
  // its texture.
  EXPECT_EQ(sprite->normalizedPivot(), engine::Vector2(0, 0));
  EXPECT_EQ(sprite->rect().width, static_cast<float>(sprite->texture()->width()));
}

}  // namespace

namespace {

// A text that would run below its box steps its size down until its lines fit; a short one keeps
// its size; a later short text grows back.
TEST_F(WidgetsTest, FittedTextsAreNeverCutOff) {
  auto* canvasObject = engine::SceneObject::Create("Canvas");
  canvasObject->AddComponent<engine::RectTransform>()->set_sizeDelta({1000, 1000});
  canvasObject->AddComponent<engine::Canvas>();
  // The box is 300 wide and 44 high and the text starts at size 22. These are the two numbers the
  // checks below compare against.
  engine::Text* text = app::Widgets::Fitted(app::Widgets::Label(&canvasObject->transform(), "Message", "", 22,
                                                                engine::TextAnchor::MiddleCenter,
                                                                app::Widgets::TextColor, {0.5f, 0.5f}, {0, 0}, {300, 44}));
  struct Case {
    std::string text;
    bool shrinks;
  };
  const std::vector<Case> cases = {
      {"Retry", false},
      {"You are offline: signing in needs an internet connection.", true},
      {"Vous êtes hors ligne : la connexion nécessite une connexion à internet, réessayez plus tard.", true},
      {"OK", false},
  };
  // One text object goes through all the cases, so their order matters: the last short text
  // follows two that shrank, and it passes only if the size grows back to 22.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    text->set_text(c.text);
    Step(2);
    EXPECT_LE(text->preferredHeight(), 44.0f) << "at size " << text->fontSize;
    EXPECT_EQ(text->fontSize < 22, c.shrinks);
  }
}

// A text button that cannot act greys its label, and gets it back when it can.
TEST_F(WidgetsTest, DisabledButtonsLookDisabled) {
  auto* canvasObject = engine::SceneObject::Create("Canvas");
  canvasObject->AddComponent<engine::RectTransform>()->set_sizeDelta({1000, 1000});
  canvasObject->AddComponent<engine::Canvas>();
  engine::Button* button = app::Widgets::TextButton(&canvasObject->transform(), "Refresh", "Refresh",
                                                    app::Widgets::Surface, {0.5f, 0.5f}, {0, 0}, {190, 52});
  engine::Text* label = app::Widgets::ButtonLabel(button);
  // The button is disabled again after being enabled, so the look has to follow every change of
  // state and not just the first.
  for (const bool interactable : {false, true, false}) {
    button->set_interactable(interactable);
    Step();
    EXPECT_FLOAT_EQ(label->color().a, interactable ? 1.0f : app::Widgets::DisabledLook::DisabledAlpha) << interactable;
  }
}

}  // namespace

namespace {

// Four steps are numbered 1 to 4 in hierarchy order, and again when the block is enabled after
// a step was moved.
TEST_F(WidgetsTest, InstructionStepsAreNumberedInHierarchyOrder) {
  auto* block = engine::SceneObject::Create("Instructions");
  std::vector<engine::Text*> numbers;
  for (int i = 0; i < 4; ++i) {
    auto* step = engine::SceneObject::Create("Step", &block->transform());
    auto* script = step->AddComponent<app::MorvelInstructionScript>();
    script->InstructionNumber = engine::SceneObject::Create("Number", &step->transform())->AddComponent<engine::Text>();
    numbers.push_back(script->InstructionNumber.get());
  }
  // The block is inactive while its script is added, so the script is first enabled by the next
  // SetActive, when all four steps are in place.
  block->SetActive(false);
  block->AddComponent<app::MorvelInstructionsScript>();
  block->SetActive(true);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(numbers[i]->text(), std::to_string(i + 1));
  // The parent of the number text is its step. Moving the first step to index 3 leaves the second
  // one in front, so they become 4 and 1.
  numbers[0]->transform().parent()->SetSiblingIndex(3);
  // Moving a step does not renumber by itself here; switching the block off and on is what makes
  // it count again.
  block->SetActive(false);
  block->SetActive(true);
  EXPECT_EQ(numbers[0]->text(), "4");
  EXPECT_EQ(numbers[1]->text(), "1");
}

TEST_F(WidgetsTest, PageContentLayoutFollowsItsDisplayType) {
  struct Case {
    app::DisplayType type;
    bool ignores;
    float flexible;
    bool fitter;
  };
  // Each row gives the type, whether the parent's layout ignores the content, its flexible size in
  // both directions, and whether the size fitter stays on. Only FullPage stretches, and only
  // Centered sizes itself to what it holds.
  const std::vector<Case> cases = {{app::DisplayType::Card, false, 0, false},
                                   {app::DisplayType::FullPage, false, 1, false},
                                   {app::DisplayType::AnchoredFullPage, true, 0, false},
                                   {app::DisplayType::Centered, true, 0, true}};
  for (const auto& c : cases) {
    // The display type is printed as its number, so a failure names the row it belongs to.
    SCOPED_TRACE(static_cast<int>(c.type));
    auto* o = engine::SceneObject::Create("Content");
    o->AddComponent<engine::RectTransform>();
    auto* layout = o->AddComponent<engine::LayoutElement>();
    auto* fitter = o->AddComponent<engine::ContentSizeFitter>();
    auto* content = o->AddComponent<app::PageContentScript>();
    content->_displayType = c.type;
    Step();  // laid out when it starts
    EXPECT_EQ(layout->ignoreLayout(), c.ignores);
    EXPECT_EQ(layout->flexibleWidth(), c.flexible);
    EXPECT_EQ(layout->flexibleHeight(), c.flexible);
    EXPECT_EQ(fitter->enabled(), c.fitter);
  }
}

}  // namespace
