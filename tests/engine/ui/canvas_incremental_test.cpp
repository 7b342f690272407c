// Canvases reuse what did not change: the redrawn mesh still matches the tree after text
// changes, graphics coming and going, reordering, and culling.
#include <gtest/gtest.h>

#include <functional>

#include "engine/render/Camera.h"
#include "engine/render/null/NullRenderBackend.h"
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
