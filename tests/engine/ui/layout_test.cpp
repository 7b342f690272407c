/*
 * Checks the sizes and positions that layout groups and a content size fitter give to rects under
 * a canvas. The fixture makes one 300 x 200 group; a test adds a layout component to it, fills it
 * with children and calls Canvas::ForceUpdateCanvases before reading rects back. Positions are
 * compared with the origin at the group's top left and y pointing down.
 */
#include <gtest/gtest.h>

#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Text.h"
#include "support/TestEngine.h"
#include "UiTestScene.h"

using namespace engine;
using namespace ui_test;

namespace {

class LayoutTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    canvas = MakeCanvas("Canvas", {1000, 1000}, {0, 0, 0}, 1);
    root = MakeRect("Group", &canvas->transform(), {300, 200});
    root->set_pivot({0, 1});
  }
  // A negative argument means "not given": with both negative no LayoutElement is added. Otherwise
  // one number serves width and height alike, and a missing one is passed on as -1.
  RectTransform* Child(const std::string& name, Vector2 size, float preferred = -1, float flexible = -1) {
    RectTransform* c = MakeRect(name, root, size);
    if (preferred >= 0 || flexible >= 0) {
      auto* e = c->sceneObject()->AddComponent<LayoutElement>();
      e->set_preferredWidth(preferred);
      e->set_preferredHeight(preferred);
      e->set_flexibleWidth(flexible);
      e->set_flexibleHeight(flexible);
    }
    return c;
  }
  // Left and top edge of a child inside the group (top-left origin, y down).
  static Vector2 TopLeft(RectTransform* c) {
    Vector3 corners[4];
    c->GetLocalCorners(corners);
    // corners[1] is the upper left corner. It goes through world space into the parent's frame,
    // where the rect's own edges are subtracted, so the parent's pivot does not affect the result.
    Vector3 p = c->parent()->InverseTransformPoint(c->TransformPoint(corners[1]));
    Rect pr = c->parentRect()->rect();
    return {p.x - pr.xMin(), pr.yMax() - p.y};
  }
  Canvas* canvas = nullptr;
  RectTransform* root = nullptr;
};

}  // namespace

TEST_F(LayoutTest, HorizontalGroupSharesSpaceByPreferredAndFlexibleSize) {
  auto* g = root->sceneObject()->AddComponent<HorizontalLayoutGroup>();
  g->padding = RectOffset(10, 20, 5, 15);
  g->spacing = 6;
  g->childForceExpandWidth = false;
  g->childForceExpandHeight = true;
  RectTransform* a = Child("a", {0, 0}, 50, 0);
  RectTransform* b = Child("b", {0, 0}, 40, 1);
  RectTransform* c = Child("c", {0, 0}, 30, 3);
  // Neither this child nor the inactive one below gets a share or a gap: the sums count two gaps,
  // for a, b and c.
  RectTransform* ignored = Child("ignored", {77, 77});
  ignored->sceneObject()->AddComponent<LayoutElement>()->set_ignoreLayout(true);
  RectTransform* hidden = Child("hidden", {10, 10}, 100, 0);
  hidden->sceneObject()->SetActive(false);
  Canvas::ForceUpdateCanvases();

  // 300 wide: 30 of padding, 12 of spacing, 120 preferred, 138 left for 4 flexible shares.
  float share = (300 - 30 - 12 - 120) / 4.0f;
  EXPECT_FLOAT_EQ(a->rect().width, 50);
  // share is 34.5, so b is 74.5 and c 133.5 wide; with a's 50, the spacing and the padding that
  // fills the 300 exactly.
  EXPECT_FLOAT_EQ(b->rect().width, 40 + share);
  EXPECT_FLOAT_EQ(c->rect().width, 30 + 3 * share);
  EXPECT_EQ(TopLeft(a), Vector2(10, 5));
  EXPECT_EQ(TopLeft(b), Vector2(10 + 50 + 6, 5));
  EXPECT_EQ(TopLeft(c), Vector2(10 + 50 + 6 + 40 + share + 6, 5));
  // Heights expand to the inner height.
  EXPECT_FLOAT_EQ(a->rect().height, 200 - 20);
  EXPECT_EQ(ignored->rect().size(), Vector2(77, 77));
  EXPECT_FLOAT_EQ(g->preferredWidth(), 30 + 12 + 120);
}

TEST_F(LayoutTest, VerticalGroupAlignsChildrenItDoesNotSize) {
  auto* g = root->sceneObject()->AddComponent<VerticalLayoutGroup>();
  g->childControlWidth = false;
  g->childControlHeight = false;
  g->childForceExpandWidth = false;
  g->childForceExpandHeight = false;
  g->spacing = 10;
  g->padding = RectOffset(0, 0, 20, 0);
  struct Case {
    TextAnchor alignment;
    Vector2 firstTopLeft;
  };
  RectTransform* a = Child("a", {100, 40});
  RectTransform* b = Child("b", {60, 30});
  // The children take 40 + 10 + 30 = 80 units below 20 of top padding. Centred, a starts at (300 -
  // 100) / 2 = 100; at the lower right it starts at (200, 120), so that b ends on the bottom edge.
  for (Case cs : {Case{TextAnchor::UpperLeft, {0, 20}}, Case{TextAnchor::UpperCenter, {100, 20}},
                  Case{TextAnchor::LowerRight, {200, 200 - (20 + 80) + 20}}}) {
    g->childAlignment = cs.alignment;
    Canvas::ForceUpdateCanvases();
    EXPECT_EQ(a->rect().size(), Vector2(100, 40));
    EXPECT_EQ(TopLeft(a), cs.firstTopLeft) << static_cast<int>(cs.alignment);
    Vector2 bExpected = cs.firstTopLeft + Vector2(0, 50);
    // The enum value modulo 3 is the column (0 left, 1 centre, 2 right), which relies on
    // TextAnchor being ordered row by row. b is 40 narrower, so it sits 0, 20 or 40 further right
    // than a.
    bExpected.x += (100 - 60) * (static_cast<int>(cs.alignment) % 3) * 0.5f;
    EXPECT_EQ(TopLeft(b), bExpected) << static_cast<int>(cs.alignment);
  }
}

TEST_F(LayoutTest, GridPlacesCellsInRowsWithConstraint) {
  auto* g = root->sceneObject()->AddComponent<GridLayoutGroup>();
  g->cellSize = {80, 50};
  g->spacing = {10, 5};
  g->padding = RectOffset(4, 0, 6, 0);
  std::vector<RectTransform*> cells;
  for (int i = 0; i < 5; ++i) cells.push_back(Child("cell" + std::to_string(i), {1, 1}));
  Canvas::ForceUpdateCanvases();
  // Flexible: (300 - 4 + 10) / 90 = 3 columns.
  EXPECT_EQ(cells[0]->rect().size(), Vector2(80, 50));
  EXPECT_EQ(TopLeft(cells[2]), Vector2(4 + 180, 6));
  EXPECT_EQ(TopLeft(cells[3]), Vector2(4, 6 + 55));

  g->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
  g->constraintCount = 2;
  g->startCorner = GridLayoutGroup::Corner::UpperRight;
  Canvas::ForceUpdateCanvases();
  // The start corner mirrors columns within the two-column block, not across the group: cell 0
  // lands at x 94, not at the right edge. Cell 4 opens the third row.
  EXPECT_EQ(TopLeft(cells[0]), Vector2(4 + 90, 6));
  EXPECT_EQ(TopLeft(cells[1]), Vector2(4, 6));
  EXPECT_EQ(TopLeft(cells[4]), Vector2(4 + 90, 6 + 110));
  EXPECT_FLOAT_EQ(g->preferredHeight(), 6 + 3 * 55 - 5);
}

TEST_F(LayoutTest, ContentSizeFitterFollowsTextAndGroupSizes) {
  // A vertical list that grows with its items, each item as tall as its wrapped text.
  auto* list = root->sceneObject()->AddComponent<VerticalLayoutGroup>();
  list->childControlHeight = true;
  list->childForceExpandHeight = false;
  list->spacing = 4;
  // The fitter replaces the group's height of 200 with the sum checked below.
  root->sceneObject()->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  std::vector<Text*> texts;
  for (const char* s : {"one line", "a much longer text that has to wrap over several lines"}) {
    auto* t = MakeRect("item", root, {0, 0})->sceneObject()->AddComponent<Text>();
    t->set_text(s);
    t->fontSize = 20;
    texts.push_back(t);
  }
  Canvas::ForceUpdateCanvases();
  float h0 = texts[0]->rectTransform()->rect().height;
  float h1 = texts[1]->rectTransform()->rect().height;
  EXPECT_NEAR(h0, texts[0]->shaped().lineHeight, 0.01f);
  EXPECT_GE(texts[1]->shaped().lines.size(), 2u);
  EXPECT_NEAR(h1, texts[1]->shaped().height, 0.01f);
  EXPECT_NEAR(root->rect().height, h0 + h1 + 4, 0.01f);

  // A fitter on a label alone sizes it to its text on one line.
  auto* label = MakeRect("label", &canvas->transform(), {10, 10})->sceneObject()->AddComponent<Text>();
  label->set_text("Fit me");
  // Without wrapping, the preferred width does not depend on the 10 units the label starts with.
  label->horizontalOverflow = HorizontalWrapMode::Overflow;
  auto* fit = label->sceneObject()->AddComponent<ContentSizeFitter>();
  fit->horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
  fit->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  Canvas::ForceUpdateCanvases();
  EXPECT_NEAR(label->rectTransform()->rect().width, label->preferredWidth(), 0.01f);
  // Rules out a match of two widths near zero.
  EXPECT_GT(label->preferredWidth(), 30);
}
