// The card list (cards with a title, an image and a button in a scroll view) and tab items with
// one selection, driven by pointer rays through the event system.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/input/Input.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/CardList.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/TabItem.h"
#include "engine/ui/Text.h"
#include "support/TestEngine.h"
#include "UiTestScene.h"

using namespace engine;
using namespace ui_test;

namespace {

class ListKitTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    Input::Reset();
    es = MakeEventSystem();
    canvas = MakeCanvas("Canvas", {400, 400}, {0, 0, 0});
  }
  void TearDown() override {
    Input::Reset();
    TestEngine::TearDown();
  }
  void ClickAt(Vector2 units) {
    es->SetPointer(7, RayAt(units.x / 100, units.y / 100));
    Step();
    es->SetPointer(7, RayAt(units.x / 100, units.y / 100, true));
    Step();
    es->SetPointer(7, RayAt(units.x / 100, units.y / 100, false));
    Step();
  }
  EventSystem* es = nullptr;
  Canvas* canvas = nullptr;
};

std::shared_ptr<Sprite> OnePixel() {
  auto texture = std::make_shared<Texture2D>(1, 1);
  return Sprite::Create(texture, Rect(0, 0, 1, 1), {0.5f, 0.5f});
}

}  // namespace

TEST_F(ListKitTest, CardsShowTheirTitleAndImageAnswerClicksAndScroll) {
  // A 400 x 400 list of 190 x 190 cards: two a row, ten cards make five rows (two fit).
  CardListManager* list = CardListManager::Create(&canvas->transform(), "List", {190, 190}, {20, 10});
  auto picture = OnePixel();
  std::vector<int> clicked;
  for (int i = 0; i < 10; ++i) {
    SceneObject* card = list->AddCardItem({"Card " + std::to_string(i), picture});
    ASSERT_NE(card->GetComponent<Button>(), nullptr);
    auto* item = card->GetComponent<CardItem>();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->image->sprite(), picture);
    EXPECT_EQ(item->title->text(), "Card " + std::to_string(i));
    // Readable: the title's lightness stands well apart from the card's.
    const auto lightness = [](const Color& c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; };
    EXPECT_GT(std::abs(lightness(item->title->color()) - lightness(card->GetComponent<Image>()->color())), 0.5f);
    card->GetComponent<Button>()->onClick.Subscribe([&clicked, i] { clicked.push_back(i); });
  }
  Step(2);
  EXPECT_EQ(list->Count(), 10);
  ClickAt({-100, 100});  // top left: card 0
  ClickAt({100, 100});   // top right: card 1
  ClickAt({100, -100});  // second row, right: card 3
  EXPECT_EQ(clicked, (std::vector<int>{0, 1, 3}));

  // The content is taller than the view: scrolling brings the last row up, and cards outside
  // the view are clipped (no click reaches them).
  EXPECT_GT(list->content->rect().height, 400);
  list->scroll->set_verticalNormalizedPosition(0);
  Step(2);
  clicked.clear();
  ClickAt({-100, -100});
  EXPECT_EQ(clicked, (std::vector<int>{8}));
}

TEST_F(ListKitTest, ResetEmptiesTheListAtOnceAndNewCardsStartAtTheTop) {
  CardListManager* list = CardListManager::Create(&canvas->transform(), "List", {190, 190}, {20, 10});
  for (int i = 0; i < 4; ++i) list->AddCardItem({"Old " + std::to_string(i), nullptr});
  Step(2);
  std::vector<std::string> clicked;
  list->Reset();
  EXPECT_EQ(list->Count(), 0);
  SceneObject* fresh = list->AddCardItem({"New", nullptr});
  fresh->GetComponent<Button>()->onClick.Subscribe([&clicked] { clicked.push_back("New"); });
  Step(2);
  EXPECT_EQ(list->Count(), 1);
  ClickAt({-100, 100});
  EXPECT_EQ(clicked, (std::vector<std::string>{"New"}));
  EXPECT_EQ(list->content->transform().childCount(), 1);  // the old cards are gone
}

TEST_F(ListKitTest, TabItemsKeepOneSelectionAndShowTheirPage) {
  auto* helper = SceneObject::Create("Tabs", &canvas->transform())->AddComponent<ListSelectionHelper>();
  std::vector<TabItem*> tabs;
  std::vector<SceneObject*> pages;
  for (int i = 0; i < 3; ++i) {
    Image* tab = MakeImage("Tab" + std::to_string(i), &canvas->transform(), {100, 50}, {-120.0f + 120 * i, 150});
    Image* mark = MakeImage("Mark" + std::to_string(i), tab->rectTransform(), {100, 5});
    mark->raycastTarget = false;
    SceneObject* page = SceneObject::Create("Page" + std::to_string(i), &canvas->transform());
    page->SetActive(false);
    auto* item = tab->sceneObject()->AddComponent<TabItem>();
    item->target = page;
    item->highlight = mark;
    item->selection = helper;
    item->Deactivate();
    tabs.push_back(item);
    pages.push_back(page);
  }
  int selectedEvents = 0;
  tabs[2]->onSelected.Subscribe([&selectedEvents] { ++selectedEvents; });
  helper->Select(tabs[0]);
  EXPECT_TRUE(pages[0]->activeSelf());
  EXPECT_TRUE(tabs[0]->highlight->enabled());

  ClickAt({120, 150});
  EXPECT_EQ(helper->currentSelectedItem.get(), tabs[2]);
  EXPECT_EQ(selectedEvents, 1);
  EXPECT_FALSE(pages[0]->activeSelf());
  EXPECT_FALSE(tabs[0]->highlight->enabled());
  EXPECT_TRUE(pages[2]->activeSelf());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tabs[i]->isActive(), i == 2) << i;

  // A tab that cannot be used ignores clicks.
  tabs[1]->interactable = false;
  ClickAt({0, 150});
  EXPECT_EQ(helper->currentSelectedItem.get(), tabs[2]);

  helper->DeselectCurrentItem();
  EXPECT_EQ(helper->currentSelectedItem.get(), nullptr);
  EXPECT_FALSE(pages[2]->activeSelf());
}
