// What a canvas hands to the renderer: batches in hierarchy order, tinted by canvas groups and
// clipped by masks; fills of images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/render/null/NullRenderBackend.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/Text.h"
#include "support/TestEngine.h"
#include "UiTestScene.h"

using namespace engine;
using namespace ui_test;

namespace {

float Area(const UiBatch& b) {
  float a = 0;
  for (size_t i = 0; i + 2 < b.indices.size(); i += 3) {
    const Vector3& p = b.vertices[static_cast<size_t>(b.indices[i])].position;
    const Vector3& q = b.vertices[static_cast<size_t>(b.indices[i + 1])].position;
    const Vector3& r = b.vertices[static_cast<size_t>(b.indices[i + 2])].position;
    a += std::abs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) / 2;
  }
  return a;
}

bool InTriangles(const UiBatch& b, float x, float y) {
  for (size_t i = 0; i + 2 < b.indices.size(); i += 3) {
    const Vector3& p = b.vertices[static_cast<size_t>(b.indices[i])].position;
    const Vector3& q = b.vertices[static_cast<size_t>(b.indices[i + 1])].position;
    const Vector3& r = b.vertices[static_cast<size_t>(b.indices[i + 2])].position;
    auto side = [&](const Vector3& a, const Vector3& c) { return (c.x - a.x) * (y - a.y) - (x - a.x) * (c.y - a.y); };
    float d1 = side(p, q), d2 = side(q, r), d3 = side(r, p);
    bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    if (!(neg && pos)) return true;
  }
  return false;
}

// The region a radial fill must cover, on a square centred at the origin with half side h: the
// points whose angle around the pivot, counted from the start direction in the sweep
// direction, is within amount x the method's range. Returns the angle's margin to the edge of
// the region, in degrees (positive inside), so points on the edge can be skipped.
float RadialMargin(Image::FillMethod method, int origin, bool clockwise, float amount, float h, float x, float y) {
  struct Dir {
    float x, y;
  };
  Vector2 pivot{0, 0};
  Dir start{0, 0};
  float range = 360;
  // Directions as seen on screen (+y up); clockwise turns +y towards +x.
  const Dir up{0, 1}, down{0, -1}, left{-1, 0}, right{1, 0};
  if (method == Image::FillMethod::Radial360) {
    const Dir starts[] = {down, right, up, left};  // Bottom, Right, Top, Left
    start = starts[origin];
  } else if (method == Image::FillMethod::Radial180) {
    range = 180;
    const Vector2 pivots[] = {{0, -h}, {-h, 0}, {0, h}, {h, 0}};  // Bottom, Left, Top, Right
    const Dir cw[] = {left, up, right, down};
    const Dir ccw[] = {right, down, left, up};
    pivot = pivots[origin];
    start = clockwise ? cw[origin] : ccw[origin];
  } else {
    range = 90;
    const Vector2 pivots[] = {{-h, -h}, {-h, h}, {h, h}, {h, -h}};  // BottomLeft, TopLeft, TopRight, BottomRight
    const Dir cw[] = {up, right, down, left};
    const Dir ccw[] = {right, down, left, up};
    pivot = pivots[origin];
    start = clockwise ? cw[origin] : ccw[origin];
  }
  const float dx = x - pivot.x, dy = y - pivot.y;
  // Angle from start to the point, counter-clockwise positive, in [0, 360).
  float a = std::atan2(start.x * dy - start.y * dx, start.x * dx + start.y * dy) * 180.0f / 3.14159265f;
  if (clockwise) a = -a;
  if (a < 0) a += 360;
  if (a > range + (360 - range) / 2) a -= 360;  // just behind the start counts as before it
  return std::min(a, amount * range - a);
}

std::shared_ptr<Sprite> SpriteOf(int w, int h) {
  return Sprite::Create(std::make_shared<Texture2D>(w, h, false), engine::Rect(0, 0, static_cast<float>(w), static_cast<float>(h)),
                        {0.5f, 0.5f});
}

class CanvasTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    canvas = MakeCanvas("Canvas", {400, 300}, {0, 0, 5}, 0.01f);
  }
  Canvas* canvas = nullptr;
};

}  // namespace

TEST_F(CanvasTest, BatchesFollowHierarchyOrderAndSplitOnTextureChanges) {
  auto sprite = SpriteOf(4, 4);
  Image* a = MakeImage("a", &canvas->transform(), {10, 10});
  Image* b = MakeImage("b", &canvas->transform(), {10, 10});
  Image* c = MakeImage("c", &canvas->transform(), {10, 10});
  c->set_sprite(sprite);
  Image* d = MakeImage("d", &c->transform(), {10, 10});  // child: drawn after its parent
  d->set_sprite(sprite);
  Image* e = MakeImage("e", &canvas->transform(), {10, 10});
  auto batches = canvas->BuildBatches();
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0].graphics, (std::vector<const Graphic*>{a, b}));
  EXPECT_EQ(batches[1].graphics, (std::vector<const Graphic*>{c, d}));
  EXPECT_EQ(batches[1].texture, sprite->texture());
  EXPECT_EQ(batches[2].graphics, (std::vector<const Graphic*>{e}));
  Step();
  EXPECT_LT(a->depth(), c->depth());
  EXPECT_LT(c->depth(), d->depth());
  EXPECT_LT(d->depth(), e->depth());

  // Inactive objects and disabled graphics are not drawn.
  b->set_enabled(false);
  c->sceneObject()->SetActive(false);
  batches = canvas->BuildBatches();
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].graphics, (std::vector<const Graphic*>{a, e}));
}

TEST_F(CanvasTest, CanvasGroupsMultiplyAlphaAndTintsMultiplyColour) {
  RectTransform* holder = MakeRect("holder", &canvas->transform(), {100, 100});
  auto* outer = holder->sceneObject()->AddComponent<CanvasGroup>();
  outer->set_alpha(0.5f);
  Image* img = MakeImage("img", holder, {10, 10}, {0, 0}, Color(1, 0.5f, 0.25f, 0.8f));
  auto* inner = img->sceneObject()->AddComponent<CanvasGroup>();
  inner->set_alpha(0.5f);
  img->CrossFadeColor(Color(0.5f, 1, 1, 1), 0, true, true);
  auto batches = canvas->BuildBatches();
  ASSERT_EQ(batches.size(), 1u);
  Color v = batches[0].vertices[0].color;
  EXPECT_NEAR(v.r, 0.5f, 1e-5f);
  EXPECT_NEAR(v.g, 0.5f, 1e-5f);
  EXPECT_NEAR(v.b, 0.25f, 1e-5f);
  EXPECT_NEAR(v.a, 0.8f * 0.25f, 1e-5f);
  inner->ignoreParentGroups = true;
  EXPECT_NEAR(canvas->BuildBatches()[0].vertices[0].color.a, 0.8f * 0.5f, 1e-5f);
  outer->set_alpha(3);
  EXPECT_FLOAT_EQ(outer->alpha(), 1);
}

TEST_F(CanvasTest, MaskedGraphicsCarryTheMaskRectangle) {
  RectTransform* view = MakeImage("view", &canvas->transform(), {100, 50})->rectTransform();
  view->sceneObject()->AddComponent<RectMask2D>();
  MakeImage("inside", view, {300, 300});
  MakeImage("after", &canvas->transform(), {10, 10});
  auto batches = canvas->BuildBatches();
  ASSERT_EQ(batches.size(), 2u);  // the mask's own image and its child, then the rest
  EXPECT_EQ(batches[0].graphics.size(), 2u);
  ASSERT_TRUE(batches[0].clip.has_value());
  EXPECT_EQ(batches[0].clip->rect, engine::Rect(-50, -25, 100, 50));
  // The clip maps world points into the mask's space.
  Vector3 corner = batches[0].clip->worldToClip.MultiplyPoint3x4(view->TransformPoint(Vector3(50, 25, 0)));
  EXPECT_EQ(corner, Vector3(50, 25, 0));
  EXPECT_FALSE(batches[1].clip.has_value());

  // A mask inside a mask clips to both.
  RectTransform* inner = MakeRect("inner", view, {60, 200}, {40, 0});
  inner->sceneObject()->AddComponent<RectMask2D>();
  MakeImage("deep", inner, {10, 10});
  batches = canvas->BuildBatches();
  ASSERT_EQ(batches.size(), 3u);
  ASSERT_TRUE(batches[1].clip.has_value());
  EXPECT_EQ(batches[1].clip->rect, engine::Rect(-30, -25, 40, 50));  // inner's x -30..10 of its 60
}

TEST_F(CanvasTest, ImageFillsCoverTheirShareOfTheRectangle) {
  Image* img = MakeImage("fill", &canvas->transform(), {200, 100});
  img->type = Image::Type::Filled;
  struct Case {
    Image::FillMethod method;
    int origin;
    bool clockwise;
    float amount;
  };
  std::vector<Case> cases;
  for (auto m : {Image::FillMethod::Horizontal, Image::FillMethod::Vertical, Image::FillMethod::Radial90,
                 Image::FillMethod::Radial180, Image::FillMethod::Radial360})
    for (int origin : {0, 1, 2, 3})
      for (bool cw : {true, false}) cases.push_back({m, origin, cw, 0.37f});
  cases.push_back({Image::FillMethod::Radial360, 0, true, 1});
  cases.push_back({Image::FillMethod::Radial360, 0, true, 0});
  for (auto& c : cases) {
    img->fillMethod = c.method;
    img->fillOrigin = c.origin;
    img->fillClockwise = c.clockwise;
    img->set_fillAmount(c.amount);
    auto batches = canvas->BuildBatches();
    float area = batches.empty() ? 0 : Area(batches[0]);
    // Radial fills sweep angles, not areas: on a 2:1 rectangle the share of the area differs
    // from the share of the angle except at the ends.
    bool radial = c.method != Image::FillMethod::Horizontal && c.method != Image::FillMethod::Vertical;
    float expected = 200 * 100 * c.amount;
    if (radial && c.amount > 0 && c.amount < 1) {
      EXPECT_GT(area, 0) << static_cast<int>(c.method) << "/" << c.origin;
      EXPECT_LT(area, 200 * 100) << static_cast<int>(c.method) << "/" << c.origin;
    } else {
      EXPECT_NEAR(area, expected, 1) << static_cast<int>(c.method) << "/" << c.origin;
    }
  }
  // A half sweep of the full circle covers half the rectangle, whatever the origin.
  img->fillMethod = Image::FillMethod::Radial360;
  img->set_fillAmount(0.5f);
  for (int origin : {0, 1, 2, 3}) {
    img->fillOrigin = origin;
    EXPECT_NEAR(Area(canvas->BuildBatches()[0]), 10000, 1) << origin;
  }
  // Clockwise from the bottom, a quarter covers the lower-left quarter.
  img->set_fillAmount(0.25f);
  img->fillOrigin = 0;
  img->fillClockwise = true;
  auto b = canvas->BuildBatches()[0];
  for (auto& v : b.vertices) {
    EXPECT_LE(v.position.x, 1e-3f);
    EXPECT_LE(v.position.y, 1e-3f);
  }
}

TEST_F(CanvasTest, RadialFillsCoverTheirSweepForEachOriginAndDirection) {
  constexpr float kHalf = 50;
  Image* img = MakeImage("fill", &canvas->transform(), {2 * kHalf, 2 * kHalf});
  img->type = Image::Type::Filled;
  for (auto method : {Image::FillMethod::Radial90, Image::FillMethod::Radial180, Image::FillMethod::Radial360})
    for (int origin : {0, 1, 2, 3})
      for (bool clockwise : {true, false})
        for (float amount : {0.15f, 0.37f, 0.5f, 0.81f}) {
          img->fillMethod = method;
          img->fillOrigin = origin;
          img->fillClockwise = clockwise;
          img->set_fillAmount(amount);
          const auto batches = canvas->BuildBatches();
          ASSERT_FALSE(batches.empty());
          int wrong = 0, checked = 0;
          for (float y = -kHalf + 1.25f; y < kHalf; y += 2.5f)
            for (float x = -kHalf + 1.25f; x < kHalf; x += 2.5f) {
              float margin = RadialMargin(method, origin, clockwise, amount, kHalf, x, y);
              if (std::abs(margin) < 1.5f) continue;  // on the edge of the sweep
              ++checked;
              if (InTriangles(batches[0], x, y) != (margin > 0)) ++wrong;
            }
          EXPECT_GT(checked, 1000);
          EXPECT_EQ(wrong, 0) << "method " << static_cast<int>(method) << ", origin " << origin
                              << (clockwise ? ", clockwise" : ", counter-clockwise") << ", amount " << amount;
        }
}

TEST_F(CanvasTest, DrawItemsShareOneDistanceAndNestedOverridingCanvasesSortAlone) {
  auto* camObj = SceneObject::Create("Main Camera");
  camObj->tag = "MainCamera";
  camObj->AddComponent<Camera>();
  NullRenderBackend backend;
  backend.Attach(*engine);
  MakeImage("a", &canvas->transform(), {10, 10});
  auto* popup = MakeRect("popup", &canvas->transform(), {50, 50});
  auto* nested = popup->sceneObject()->AddComponent<Canvas>();
  nested->overrideSorting = true;
  nested->set_sortingOrder(10);
  MakeImage("p", popup, {10, 10})->set_sprite(SpriteOf(2, 2));
  auto* label = MakeRect("t", &canvas->transform(), {200, 40})->sceneObject()->AddComponent<Text>();
  label->set_text("Hi");
  Step();
  const auto& items = backend.lastFrame().at(0).drawList.items;
  ASSERT_EQ(items.size(), 3u);  // the image and the text of the canvas, then the popup
  EXPECT_EQ(items[0].sortingOrder, 0);
  EXPECT_EQ(items[0].distance, items[1].distance);
  EXPECT_EQ(items[2].sortingOrder, 10);
  EXPECT_EQ(items[2].source, nested);
  EXPECT_EQ(items[1].material->mainTexture()->name, "Glyph Atlas");
  EXPECT_EQ(items[0].material->shader()->name(), "UI/Default");
  uint64_t version = items[0].mesh->version();
  Step();
  EXPECT_EQ(backend.lastFrame().at(0).drawList.items[0].mesh->version(), version);  // unchanged: not re-uploaded
  backend.Detach();
}
