// Canvases reuse what did not change: the redrawn mesh still matches the tree after text
// changes, graphics coming and going, reordering, and culling.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/render/null/NullRenderBackend.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "support/TestEngine.h"
#include "UiTestScene.h"

using namespace engine;
using namespace ui_test;

namespace {

class CanvasIncremental : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    auto* camObj = SceneObject::Create("Main Camera");
    camObj->tag = "MainCamera";
    cam = camObj->AddComponent<Camera>();
    backend.Attach(*engine);
    canvas = MakeCanvas("Canvas", {400, 300}, {0, 0, 5}, 0.01f);
  }
  void TearDown() override {
    backend.Detach();
    TestEngine::TearDown();
  }
  Text* MakeText(Canvas* c, const std::string& s) {
    auto* t = MakeRect("Text", &c->transform(), {380, 100})->sceneObject()->AddComponent<Text>();
    t->set_text(s);
    return t;
  }
  // The canvas's items in this frame's draw list.
  std::vector<DrawItem> ItemsOf(const Canvas* c) {
    std::vector<DrawItem> out;
    for (auto& f : backend.lastFrame())
      for (auto& d : f.drawList.items)
        if (d.source == c) out.push_back(d);
    return out;
  }
  // Vertex positions of a canvas's first drawn mesh.
  std::vector<Vector3> Drawn(const Canvas* c) {
    auto items = ItemsOf(c);
    return items.empty() ? std::vector<Vector3>{} : items[0].mesh->vertices();
  }
  Camera* cam = nullptr;
  NullRenderBackend backend;
  Canvas* canvas = nullptr;
};

}  // namespace

TEST_F(CanvasIncremental, ChangedTextIsRedrawnAsAFreshCanvasWouldDrawIt) {
  Text* text = MakeText(canvas, "Short");
  Step();
  uint64_t builds = canvas->meshBuilds();
  Step(3);
  EXPECT_EQ(canvas->meshBuilds(), builds) << "nothing changed, nothing rebuilt";

  text->set_text("A longer text that wraps onto a second line of the label for sure");
  Step();
  EXPECT_EQ(canvas->meshBuilds(), builds + 1);
  auto redrawn = Drawn(canvas);

  // The same tree built from scratch, at the same place.
  Canvas* fresh = MakeCanvas("Fresh", {400, 300}, {0, 0, 5}, 0.01f);
  MakeText(fresh, text->text());
  Step();
  EXPECT_EQ(redrawn, Drawn(fresh));
  EXPECT_GT(redrawn.size(), 4u * 40);

  // Properties a key sees without any setter: public fields.
  builds = canvas->meshBuilds();
  text->fontSize = 30;
  Step();
  EXPECT_EQ(canvas->meshBuilds(), builds + 1);
  EXPECT_NE(Drawn(canvas), Drawn(fresh));
}

TEST_F(CanvasIncremental, MovingTheCanvasKeepsItsMeshAndMovesItsItems) {
  MakeText(canvas, "Hello");
  Step();
  uint64_t builds = canvas->meshBuilds();
  canvas->transform().set_position({1, 0, 5});
  Step();
  EXPECT_EQ(canvas->meshBuilds(), builds) << "the mesh is in canvas space";
  ASSERT_FALSE(ItemsOf(canvas).empty());
  EXPECT_EQ(ItemsOf(canvas)[0].localToWorld.GetColumn(3), Vector4(1, 0, 5, 1));
}

TEST_F(CanvasIncremental, GraphicsLeaveAndRejoinTheMeshAndTheRayCasts) {
  Image* back = MakeImage("back", &canvas->transform(), {100, 100}, {0, 0}, Color::red());
  Image* front = MakeImage("front", &canvas->transform(), {50, 50}, {0, 0}, Color::blue());
  auto* es = MakeEventSystem();
  auto hitName = [&] {
    std::vector<RaycastResult> results;
    PointerEventData data(es);
    data.worldRay = Ray(Vector3(0, 0, 0), Vector3(0, 0, 1));
    es->RaycastAll(data, results);
    return results.empty() ? std::string() : results[0].object->name;
  };
  Step();
  EXPECT_EQ(Drawn(canvas).size(), 8u);
  EXPECT_EQ(hitName(), "front");

  struct Case {
    const char* what;
    std::function<void(bool)> set;
  };
  std::vector<Case> cases = {
      {"component enabled flag", [&](bool on) { front->set_enabled(on); }},
      {"object active flag", [&](bool on) { front->sceneObject()->SetActive(on); }},
  };
  for (auto& c : cases) {
    c.set(false);
    Step();
    EXPECT_EQ(Drawn(canvas).size(), 4u) << c.what;
    EXPECT_EQ(front->depth(), -1) << c.what;
    EXPECT_EQ(hitName(), "back") << c.what;
    c.set(true);
    Step();
    EXPECT_EQ(Drawn(canvas).size(), 8u) << c.what;
    EXPECT_EQ(hitName(), "front") << c.what;
  }

  // Reordering siblings changes what is on top, with no component enabled or disabled.
  front->transform().SetAsFirstSibling();
  Step();
  EXPECT_EQ(hitName(), "back");
  EXPECT_LT(front->depth(), back->depth());
  // A graphic added under a child of the canvas joins too.
  MakeImage("late", &back->transform(), {10, 10});
  Step();
  EXPECT_EQ(Drawn(canvas).size(), 12u);
  Destroy(back->sceneObject());
  Step();
  EXPECT_EQ(Drawn(canvas).size(), 4u);
}

TEST_F(CanvasIncremental, CanvasesOutOfViewOrWithZeroScaleDrawNothingAndCatchUpLater) {
  Text* text = MakeText(canvas, "Seen");
  Step();
  ASSERT_FALSE(ItemsOf(canvas).empty());

  canvas->transform().set_position({0, 0, -5});  // behind the camera
  Step();
  EXPECT_TRUE(ItemsOf(canvas).empty());
  uint64_t builds = canvas->meshBuilds();
  text->set_text("Changed while unseen");
  Step(2);
  EXPECT_EQ(canvas->meshBuilds(), builds) << "no work while out of view";

  canvas->transform().set_position({0, 0, 5});
  Step();
  EXPECT_FALSE(ItemsOf(canvas).empty());
  Canvas* fresh = MakeCanvas("Fresh", {400, 300}, {0, 0, 5}, 0.01f);
  MakeText(fresh, "Changed while unseen");
  Step();
  EXPECT_EQ(Drawn(canvas), Drawn(fresh));

  canvas->transform().set_localScale({0, 0, 0});
  Step();
  EXPECT_TRUE(ItemsOf(canvas).empty());
}

// A small canvas rectangle out of view does not hide graphics of it that are in view, also
// when they move there while the canvas is culled.
TEST_F(CanvasIncremental, GraphicsInViewKeepTheirCanvasDrawnWhateverItsRectangle) {
  Canvas* small = MakeCanvas("Small", {10, 10}, {-20, 0, 5}, 0.01f);
  Image* image = MakeImage("image", &small->transform(), {50, 50});
  Step();
  EXPECT_TRUE(ItemsOf(small).empty()) << "canvas and image out of view";
  image->transform().set_position({0, 0, 5});  // in front of the camera; the canvas stays away
  Step();
  ASSERT_FALSE(ItemsOf(small).empty());
  EXPECT_EQ(Drawn(small).size(), 4u);
}

// Changes in one stretch of a long list (cards added, moved, hidden, re-parented, destroyed)
// leave the canvas drawing its graphics in hierarchy order with their depths, as a reading of
// the whole tree would; the list's mask keeps clipping, and its clip follows the mask's
// rectangle when that moves without any change of the tree.
TEST_F(CanvasIncremental, ChangesInOneStretchOfAListDrawInHierarchyOrder) {
  RectTransform* view = MakeImage("view", &canvas->transform(), {300, 200}, {0, 0}, Color::gray())->rectTransform();
  view->sceneObject()->AddComponent<RectMask2D>();
  RectTransform* content = MakeRect("content", view, {300, 200});
  MakeImage("footer", &canvas->transform(), {20, 20}, {0, -120}, Color::green());
  std::vector<SceneObject*> cards;
  auto addCard = [&](int i) {
    Image* card = MakeImage("card" + std::to_string(i), content, {40, 40}, {-120.0f + 20.0f * i, 0});
    MakeImage("picture" + std::to_string(i), &card->transform(), {30, 20});
    cards.push_back(card->sceneObject());
  };
  for (int i = 0; i < 6; ++i) addCard(i);
  Step();

  // The graphics of the tree in hierarchy order, as the canvas must draw them.
  std::function<void(SceneObject*, std::vector<const Graphic*>&)> walk = [&](SceneObject* o,
                                                                             std::vector<const Graphic*>& out) {
    if (!o->activeInHierarchy()) return;
    for (auto* g : o->GetComponents<Graphic>())
      if (g->isActiveAndEnabled()) out.push_back(g);
    for (Transform* t : o->transform().children()) walk(t->sceneObject(), out);
  };
  auto check = [&](const char* what) {
    std::vector<const Graphic*> expected, drawn;
    walk(canvas->sceneObject(), expected);
    auto entries = canvas->DrawnGraphics();
    for (size_t i = 0; i < entries.size(); ++i) {
      drawn.push_back(entries[i].graphic);
      EXPECT_EQ(entries[i].graphic->depth(), static_cast<int>(i)) << what;
    }
    EXPECT_EQ(drawn, expected) << what;
    auto batches = canvas->BuildBatches();
    ASSERT_FALSE(batches.empty()) << what;
    for (const UiBatch& b : batches) {
      const bool masked = b.graphics.front()->transform().IsChildOf(view);
      EXPECT_EQ(b.clip.has_value(), masked) << what;
    }
  };
  check("built");

  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"cards added at the end", [&] {
         addCard(6);
         addCard(7);
       }},
      {"a card moved to the front", [&] { cards[4]->transform().SetAsFirstSibling(); }},
      {"a card hidden", [&] { cards[2]->SetActive(false); }},
      {"the hidden card shown again", [&] { cards[2]->SetActive(true); }},
      {"a card put inside another", [&] { cards[5]->transform().SetParent(&cards[1]->transform(), false); }},
      {"a card destroyed", [&] { Destroy(cards[3]); }},
      {"a card's picture turned off", [&] { cards[0]->transform().children()[0]->sceneObject()->GetComponent<Image>()->set_enabled(false); }},
      {"a card added and another hidden", [&] {
         addCard(8);
         cards[7]->SetActive(false);
       }},
      // Changes deep inside one card, while the other cards' branches are read as they were.
      {"a card's picture hidden", [&] { cards[1]->transform().children()[0]->sceneObject()->SetActive(false); }},
      {"a picture added inside a middle card", [&] { MakeImage("extra", &cards[1]->transform(), {10, 10}, {5, 5}, Color::red()); }},
      {"a card's pictures reordered", [&] { cards[1]->transform().children().back()->SetAsFirstSibling(); }},
      {"a picture moved to another card", [&] { cards[0]->transform().children()[0]->SetParent(&cards[2]->transform(), false); }},
      {"a plain object inside a card given a rectangle and a picture", [&] {
         SceneObject* plain = SceneObject::Create("plain", &cards[2]->transform());
         plain->AddComponent<RectTransform>()->set_sizeDelta({8, 8});
         plain->AddComponent<Image>();
       }},
      {"the list emptied", [&] {
         // What is left in the list (a card destroyed above, another inside a card, are not).
         for (Transform* t : content->children()) Destroy(t->sceneObject());
         cards.clear();
       }},
  };
  for (const Case& c : cases) {
    c.change();
    Step();
    check(c.what);
  }

  // The mask moves (a scroll of its parent) without any change of the tree: its clip follows.
  addCard(9);
  Step();
  view->set_anchoredPosition({25, 10});
  auto batches = canvas->BuildBatches();
  ASSERT_FALSE(batches.empty());
  ASSERT_TRUE(batches[0].clip.has_value());
  const Vector3 corner = batches[0].clip->worldToClip.MultiplyPoint3x4(view->TransformPoint(Vector3(150, 100, 0)));
  EXPECT_EQ(corner, Vector3(150, 100, 0));
  EXPECT_EQ(batches[0].clip->rect, engine::Rect(-150, -100, 300, 200));
}

// A list of pictures, each its own batch: a picture swapped on one card re-textures that batch and
// uploads no mesh, and a change of one card's look makes only that card's mesh again.
TEST_F(CanvasIncremental, OneCardsChangeTouchesOnlyItsOwnBatch) {
  constexpr int kCards = 5;
  auto picture = [](uint8_t red) {
    auto texture = std::make_shared<Texture2D>(4, 4);
    texture->SetPixel(0, 0, Color32(red, 0, 0, 255));
    return Sprite::Create(texture, Rect(0, 0, 4, 4), Vector2(0.5f, 0.5f));
  };
  std::vector<Image*> cards;
  for (int i = 0; i < kCards; ++i) {
    cards.push_back(MakeImage("card" + std::to_string(i), &canvas->transform(), {40, 40}, {-100.0f + 50 * i, 0}));
    cards.back()->set_sprite(picture(static_cast<uint8_t>(i * 40)));
  }
  Step();
  auto versions = [&] {
    std::vector<uint64_t> out;
    for (const DrawItem& d : ItemsOf(canvas)) out.push_back(d.mesh->version());
    return out;
  };
  ASSERT_EQ(ItemsOf(canvas).size(), static_cast<size_t>(kCards));
  const std::vector<uint64_t> before = versions();

  auto swapped = picture(250);
  cards[2]->set_sprite(swapped);
  Step();
  ASSERT_EQ(ItemsOf(canvas).size(), static_cast<size_t>(kCards));
  EXPECT_EQ(versions(), before) << "the same quads: no mesh is sent again";
  EXPECT_EQ(ItemsOf(canvas)[2].material->mainTexture(), swapped->texture());

  cards[3]->set_color(Color::green());
  Step();
  const std::vector<uint64_t> after = versions();
  for (int i = 0; i < kCards; ++i) {
    if (i == 3) EXPECT_NE(after[i], before[i]);
    else EXPECT_EQ(after[i], before[i]) << i;
  }
  EXPECT_EQ(ItemsOf(canvas)[3].mesh->colors().at(0), Color::green());
  // What is drawn is what a fresh canvas draws.
  Canvas* fresh = MakeCanvas("Fresh", {400, 300}, {0, 0, 5}, 0.01f);
  for (int i = 0; i < kCards; ++i) {
    Image* copy = MakeImage("copy" + std::to_string(i), &fresh->transform(), {40, 40}, {-100.0f + 50 * i, 0},
                            cards[i]->color());
    copy->set_sprite(cards[i]->sprite());
  }
  Step();
  ASSERT_EQ(ItemsOf(fresh).size(), static_cast<size_t>(kCards));
  for (int i = 0; i < kCards; ++i) {
    EXPECT_EQ(ItemsOf(fresh)[i].mesh->vertices(), ItemsOf(canvas)[i].mesh->vertices()) << i;
    EXPECT_EQ(ItemsOf(fresh)[i].mesh->colors(), ItemsOf(canvas)[i].mesh->colors()) << i;
    EXPECT_EQ(ItemsOf(fresh)[i].material->mainTexture(), ItemsOf(canvas)[i].material->mainTexture()) << i;
  }
}

// Cards added under a group, one inside another, take the group's fade from the objects above
// them; a card beside the group does not.
TEST_F(CanvasIncremental, CardsAddedUnderAGroupFadeWithIt) {
  RectTransform* faded = MakeRect("faded", &canvas->transform(), {300, 100});
  faded->sceneObject()->AddComponent<CanvasGroup>()->set_alpha(0.5f);
  MakeImage("first", faded, {20, 20}, {-100, 0});
  Step();

  Image* card = MakeImage("card", faded, {40, 40}, {0, 0});
  Image* picture = MakeImage("picture", &card->transform(), {30, 20});
  MakeImage("badge", &picture->transform(), {5, 5});
  MakeImage("beside", &canvas->transform(), {20, 20}, {0, -120}, Color::red());
  Step();

  int faded_vertices = 0, plain_vertices = 0;
  for (const UiBatch& b : canvas->BuildBatches())
    for (const auto& v : b.vertices) {
      if (v.color.g == 1) {
        EXPECT_NEAR(v.color.a, 0.5f, 1e-5f);
        ++faded_vertices;
      } else {
        EXPECT_NEAR(v.color.a, 1.0f, 1e-5f);
        ++plain_vertices;
      }
    }
  EXPECT_EQ(faded_vertices, 4 * 4);
  EXPECT_EQ(plain_vertices, 4);
}
