/*
 * Checks how anchors, pivot, size delta and anchored position turn into a rect and a local
 * position, and how these react when the parent changes. The tests share a 400 x 200 parent whose
 * lower-left corner is its pivot, so local positions of its children can be read as distances from
 * that corner until a test moves the pivot. Values are read straight after the setters, with no
 * frame or layout update between.
 */
#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/ui/RectTransform.h"
#include "support/TestEngine.h"

using namespace engine;

namespace {

class RectTransformTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    parent = SceneObject::Create("Parent")->AddComponent<RectTransform>();
    parent->set_sizeDelta({400, 200});
    parent->set_pivot({0, 0});  // rect (0, 0) .. (400, 200)
  }
  RectTransform* Child() { return SceneObject::Create("Child", parent)->AddComponent<RectTransform>(); }
  RectTransform* parent = nullptr;
};

}  // namespace

// Adding the component swaps the object's transform for the new one, which takes over parent and
// scale; the size of 100 x 100 and the centred anchors are defaults.
TEST_F(RectTransformTest, ReplacesThePlainTransformKeepingPlaceAndPose) {
  auto* obj = SceneObject::Create("x", parent);
  obj->transform().set_localScale({2, 2, 2});
  auto* rt = obj->AddComponent<RectTransform>();
  EXPECT_EQ(&obj->transform(), rt);
  EXPECT_EQ(rt->parent(), parent);
  EXPECT_EQ(rt->localScale(), Vector3(2, 2, 2));
  EXPECT_EQ(rt->sizeDelta(), Vector2(100, 100));
  EXPECT_EQ(rt->anchoredPosition(), Vector2(0, 0));
  // Centred anchors and pivot: the centre of the parent.
  EXPECT_EQ(Vector2(rt->localPosition()), Vector2(200, 100));
}

// Size is the parent's size times the anchor span, plus sizeDelta; the rect starts at -pivot *
// size. In the third case the width is 400 * 1 - 20 = 380, so x starts at -190. The local position
// is the anchor point plus anchoredPosition: in the second case (400, 200) + (-25, -15).
TEST_F(RectTransformTest, AnchorsPivotAndSizeGiveRectAndPosition) {
  struct Case {
    Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
    Rect expectedRect;
    Vector2 expectedLocal;
  };
  std::vector<Case> cases = {
      // Fixed size at the lower-left corner.
      {{0, 0}, {0, 0}, {0, 0}, {50, 30}, {10, 20}, {0, 0, 50, 30}, {10, 20}},
      // Centred pivot at the top-right corner.
      {{1, 1}, {1, 1}, {0.5f, 0.5f}, {50, 30}, {-25, -15}, {-25, -15, 50, 30}, {375, 185}},
      // Stretched across the width with 10 units of margin on each side.
      {{0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {-20, 40}, {0, 0}, {-190, -20, 380, 40}, {200, 100}},
      // Covering the parent.
      {{0, 0}, {1, 1}, {0, 1}, {0, 0}, {0, 0}, {0, -200, 400, 200}, {0, 200}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    RectTransform* rt = Child();
    rt->set_anchorMin(c.anchorMin);
    rt->set_anchorMax(c.anchorMax);
    rt->set_pivot(c.pivot);
    rt->set_sizeDelta(c.sizeDelta);
    rt->set_anchoredPosition(c.anchoredPosition);
    EXPECT_EQ(rt->rect(), c.expectedRect) << i;
    EXPECT_EQ(Vector2(rt->localPosition()), c.expectedLocal) << i;
  }
}

TEST_F(RectTransformTest, ChildrenFollowTheirAnchorsWhenTheParentResizes) {
  RectTransform* corner = Child();
  corner->set_anchorMin({1, 1});
  corner->set_anchorMax({1, 1});
  corner->set_anchoredPosition({-10, -10});
  RectTransform* stretched = Child();
  stretched->Stretch();
  RectTransform* grandchild = SceneObject::Create("g", stretched)->AddComponent<RectTransform>();
  grandchild->set_anchorMin({1, 0});
  grandchild->set_anchorMax({1, 0});

  // Only the parent is written here; the grandchild's place shows that the resize also passes
  // through the stretched child.
  parent->set_sizeDelta({600, 300});
  EXPECT_EQ(corner->anchoredPosition(), Vector2(-10, -10));
  EXPECT_EQ(Vector2(corner->localPosition()), Vector2(590, 290));
  EXPECT_EQ(stretched->rect().size(), Vector2(600, 300));
  // The grandchild sits at its stretched parent's lower-right corner.
  Vector3 world = grandchild->position();
  EXPECT_NEAR(world.x, 600, 1e-3f);
  EXPECT_NEAR(world.y, 0, 1e-3f);

  // The parent's rect now runs from (-300, -150) to (300, 150), so the corner child is at 300 - 10
  // and 150 - 10.
  parent->set_pivot({0.5f, 0.5f});  // the rect moves, children keep their anchored positions
  EXPECT_EQ(Vector2(corner->localPosition()), Vector2(290, 140));
}

TEST_F(RectTransformTest, PositionsWrittenThroughTransformAreKept) {
  RectTransform* rt = Child();
  rt->set_localPosition({50, 60, 7});
  // The centred anchors are at (200, 100), and 50 - 200 = -150. The anchored position is what
  // lasts: after the resize the centre is (100, 50), which gives (-50, 10), while z stays 7.
  EXPECT_EQ(rt->anchoredPosition(), Vector2(-150, -40));  // relative to the parent's centre
  parent->set_sizeDelta({200, 100});
  EXPECT_EQ(Vector3(rt->localPosition()), Vector3(-50, 10, 7));
}

TEST_F(RectTransformTest, OffsetsInsetsAndCorners) {
  RectTransform* rt = Child();
  rt->Stretch();
  rt->set_offsetMin({10, 20});
  rt->set_offsetMax({-30, -40});
  // Offsets are measured from the anchored corners, so a positive minimum and a negative maximum
  // both shrink the rect: 400 - 10 - 30 by 200 - 20 - 40.
  EXPECT_EQ(rt->rect().size(), Vector2(360, 140));
  EXPECT_EQ(rt->offsetMin(), Vector2(10, 20));
  EXPECT_EQ(rt->offsetMax(), Vector2(-30, -40));

  RectTransform* top = Child();
  top->set_pivot({0, 1});
  top->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, 5, 50);
  top->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Left, 15, 80);
  Vector3 c[4];
  top->GetWorldCorners(c);
  // Corner 0 is the lower left and corner 2 the upper right. The top edge is at 200 - 5 = 195 and
  // the bottom 50 below it; x runs from 15 to 15 + 80.
  EXPECT_EQ(c[0], Vector3(15, 145, 0));
  EXPECT_EQ(c[2], Vector3(95, 195, 0));

  top->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 120);
  EXPECT_FLOAT_EQ(top->rect().width, 120);
}
