// The tag object tree per type, placement from the document and the bubble's looks and clicks.
#include <gtest/gtest.h>

#include <cmath>

#include "devices/MaterialHelper.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "model/DocumentJson.h"
#include "player/PlayerFixture.h"
#include "player/tags/BubbleScript.h"
#include "player/tags/CaptionScript.h"
#include "player/tags/TopicDrawing.h"

using namespace player_test;
using player::BubbleScript;
namespace TD = player::TopicDrawing;

namespace {

// Wraps a JSON array of topics in a document with a single world, so each test gives only the tags
// it needs.
std::shared_ptr<model::ExperienceEssentials> Doc(const std::string& topics) {
  std::string text = R"({"experience":{"id":"exp-draw","Worlds":[{"Id":"w","Type":"Void","Topics":)" + topics +
                     R"(}]},"resourceManifest":{"resources":{}}})";
  return std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(text));
}

// Each entry stands for one drawing case. The "/n" in the first caption is the document's mark for
// a line break, and the two colours differ so that text and background can be told apart.
const char* kTags = R"([
  {"Id":"info","Type":"Info","HasBubble":true,"Style":{"Panel":{}},"Position":"1,2,3","Scale":"2,2,2","Color":"#ff0000","Caption":"two/nlines","SecondColor":"#0000ff"},
  {"Id":"pic","Type":"Image2D","HasBubble":true,"IsBordered":true,"Size":"1.5,1,1","Position":"0,1,-2"},
  {"Id":"pic-closed","Type":"Image2D","HasBubble":false,"Position":"0,1,2"},
  {"Id":"obj","Type":"Object3D","HasBubble":true,"Scale":"3,3,3","Position":"0,0,4"},
  {"Id":"text","Type":"Text","HasBubble":true,"Caption":"hello","Position":"0,0,4"},
  {"Id":"auto","Type":"Door","HasBubble":true,"IsRotationAuto":true,"Rotation":"10,45,5","Position":"2,1.5,0"},
  {"Id":"ghost","Type":"Info","HasBubble":true,"Style":{"Panel":{}},"IsInvisible":true,"Position":"0,0,4"}
])";

// Child names of t, in order.
std::vector<std::string> Children(const engine::Transform& t) {
  std::vector<std::string> names;
  for (int i = 0; i < t.childCount(); ++i) names.push_back(t.GetChild(i)->sceneObject()->name);
  return names;
}

// Looks at direct children only and returns the first match, or null if there is none. Deeper
// objects are reached by chaining calls.
engine::Transform* Child(const engine::Transform& t, const std::string& name) {
  for (int i = 0; i < t.childCount(); ++i)
    if (t.GetChild(i)->sceneObject()->name == name) return t.GetChild(i);
  return nullptr;
}

}  // namespace

// The expected angle is 90 degrees plus the direction of (x, z) seen from the centre: (2, 2) lies
// at 45 degrees and gives 135. The comparison does not wrap, so (-2, 2) has to come out as -135
// and not as 225.
TEST(TopicPlacementTest, AutomaticFacingTurnsTheTagTowardsTheCentre) {
  struct Case {
    float x, z, eulerY;
  };
  const Case cases[] = {{2, 0, 90}, {0, 3, 180}, {0, -3, 0}, {2, 2, 135}, {-2, 2, -135}, {-2, 0, -90}};
  for (const auto& c : cases) EXPECT_NEAR(-TD::AutoYaw(c.x, c.z), c.eulerY, 1e-3f) << c.x << "," << c.z;
}

// An 800 by 400 picture in a 1 by 1 tag becomes 1 by 0.5 when proportions are kept and 1 by 1 when
// they are not. Without media there is no ratio to keep, so the tag size is filled whatever the
// flag says.
TEST(TopicPlacementTest, PictureSizeKeepsProportionOrFillsTheTagSize) {
  auto texture = std::make_shared<engine::Texture2D>(800, 400, false);
  struct Case {
    bool keeps;
    const char* media;
    const engine::Texture2D* texture;
    float w, h;
  };
  const Case cases[] = {{true, "m", texture.get(), 1, 0.5f}, {false, "m", texture.get(), 1, 1}, {true, "", nullptr, 1, 1}};
  for (const auto& c : cases) {
    model::Topic t;
    t.Size = model::Point3D{1, 1, 1};
    t.KeepsProportion = c.keeps;
    t.Media = c.media;
    const auto size = TD::GetPic2DPlaneSize(t, c.texture);
    EXPECT_NEAR(size.x, c.w, 1e-4f);
    EXPECT_NEAR(size.y, c.h, 1e-4f);
  }
}

// Both meshes use the same corners but list them in opposite order, which turns the visible side
// around. The plane is centred on its origin, so the first corner of a 2 by 1 plane is at (1,
// 0.5).
TEST(TopicPlacementTest, PlaneWindingsAreMirrorImages) {
  auto plain = player::ObjectHelper::CreatePlaneMesh(2, 1, false);
  auto opposed = player::ObjectHelper::CreatePlaneMesh(2, 1, true);
  EXPECT_EQ(plain->triangles(), (std::vector<int>{0, 2, 1, 0, 3, 2}));
  EXPECT_EQ(opposed->triangles(), (std::vector<int>{0, 1, 2, 0, 2, 3}));
  EXPECT_NEAR(plain->vertices()[0].x, 1, 1e-6f);
  EXPECT_NEAR(plain->vertices()[0].y, 0.5f, 1e-6f);
}

// The type decides the layout below "Container". A Text tag gets no bubble although its document
// asks for one, and a picture without a bubble has an empty "Content".
TEST_F(PlayerTest, TagTreeShapeAndSizePerType) {
  Launch(Doc(kTags));
  struct Case {
    const char* id;
    std::vector<std::string> container;  // children of "Container"
    std::vector<std::string> content;    // children of "Content"
    engine::Vector3 containerScale;
  };
  // Only "info" shows its scale on the container. The scale of "obj" is 3 in the document but 1
  // here, because it sits one level lower.
  const Case cases[] = {
      {"info", {"Bubble", "Content"}, {"InfoFormat0"}, {2, 2, 2}},
      {"pic", {"Bubble", "Content"}, {"Pic2D", "Border"}, {1, 1, 1}},
      {"pic-closed", {"Content"}, {}, {1, 1, 1}},
      {"obj", {"Bubble", "ParentContent"}, {}, {1, 1, 1}},
      {"text", {"Content"}, {"TextTag"}, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    auto* tag = Tag(c.id);
    ASSERT_NE(tag, nullptr) << c.id;
    auto* container = Child(tag->transform(), "Container");
    ASSERT_NE(container, nullptr) << c.id;
    EXPECT_EQ(Children(*container), c.container) << c.id;
    ASSERT_TRUE(tag->content) << c.id;
    // Taken from the tag's own reference and not by path, since "Content" lies one level deeper
    // for 3D tags.
    EXPECT_EQ(Children(tag->content->transform()), c.content) << c.id;
    const auto s = container->localScale();
    EXPECT_NEAR(s.x, c.containerScale.x, 1e-5f) << c.id;
    EXPECT_NEAR(s.y, c.containerScale.y, 1e-5f) << c.id;
    // Rows without a "Bubble" child skip these checks, as their tags have no bubble to look at.
    if (std::find(c.container.begin(), c.container.end(), "Bubble") != c.container.end()) {
      ASSERT_TRUE(tag->bubble) << c.id;
      EXPECT_NE(tag->bubble->GetComponent<BubbleScript>(), nullptr) << c.id;
    }
  }
  // 3D tags carry their scale on "ParentContent", which holds "Content".
  auto* parentContent = Child(*Child(Tag("obj")->transform(), "Container"), "ParentContent");
  EXPECT_EQ(Children(*parentContent), std::vector<std::string>{"Content"});
  EXPECT_NEAR(parentContent->localScale().x, 3, 1e-5f);
  // The picture plane fills the tag size; the border is 5 % larger and just behind it.
  auto* pic = Child(Tag("pic")->content->transform(), "Pic2D");
  auto* border = Child(Tag("pic")->content->transform(), "Border");
  // Vertices lie half the size from the centre: a width of 1.5 gives 0.75, and the border's 5 %
  // more gives 0.7875.
  EXPECT_NEAR(pic->sceneObject()->GetComponent<engine::MeshFilter>()->sharedMesh()->vertices()[0].x, 0.75f, 1e-5f);
  EXPECT_NEAR(border->sceneObject()->GetComponent<engine::MeshFilter>()->sharedMesh()->vertices()[0].x, 0.7875f, 1e-5f);
  // With no offset the border and the picture would share one plane and flicker against each
  // other.
  EXPECT_NEAR(border->localPosition().z, 0.0001f, 1e-6f);
}

// Position (1, 2, 3) in the document becomes (1, 2, -3) in the scene. For "auto" the computed yaw
// of 90 replaces the document's 45, while the other two angles are still taken from the document.
TEST_F(PlayerTest, TagsArePlacedWithZNegatedAndTurnedWhenAutomatic) {
  Launch(Doc(kTags));
  const auto p = Tag("info")->transform().position();
  EXPECT_NEAR(p.x, 1, 1e-4f);
  EXPECT_NEAR(p.y, 2, 1e-4f);
  EXPECT_NEAR(p.z, -3, 1e-4f);
  const auto e = Tag("auto")->transform().eulerAngles();
  EXPECT_NEAR(e.y, 90, 1e-2f);
  EXPECT_NEAR(e.z, 5, 1e-2f);
  // An angle of -10 may be read back as -10 or as 350; adding 360 before the remainder brings both
  // to 350.
  EXPECT_NEAR(std::fmod(e.x + 360.0f, 360.0f), 350, 1e-2f);  // -Rotation.X
}

// Each bubble works on its own copies of the template material. If they shared one, colouring a
// single tag would recolour the others too.
TEST_F(PlayerTest, BubblesHaveTheirOwnMaterialsSwapOnHoverAndTakeMarkerColours) {
  Launch(Doc(kTags));
  auto* a = Tag("info")->bubble->GetComponent<BubbleScript>();
  auto* b = Tag("pic")->bubble->GetComponent<BubbleScript>();
  ASSERT_TRUE(a && b && a->idleMaterial && a->selectedMaterial);
  EXPECT_NE(a->idleMaterial, b->idleMaterial);
  EXPECT_NE(a->idleMaterial, player::BubbleMaterial());
  auto* renderer = a->sceneObject()->GetComponent<engine::MeshRenderer>();
  // The renderer is compared by material pointer, so hovering has to swap the two materials and
  // not recolour one.
  EXPECT_EQ(renderer->sharedMaterial(), a->idleMaterial);
  a->SelectionEnter();
  EXPECT_EQ(renderer->sharedMaterial(), a->selectedMaterial);
  a->SelectionLeave();
  EXPECT_EQ(renderer->sharedMaterial(), a->idleMaterial);

  // The marker colour sets red, green and blue only. The opacity comes from the state: 50 of 255
  // when idle and 150 of 255 when selected.
  a->SetColor("#FF0000");
  const auto idle = a->idleMaterial->color(), selected = a->selectedMaterial->color();
  EXPECT_NEAR(idle.r, 1, 1e-4f);
  EXPECT_NEAR(idle.g, 0, 1e-4f);
  EXPECT_NEAR(idle.a, 50 / 255.0f, 1e-4f);
  EXPECT_NEAR(selected.a, 150 / 255.0f, 1e-4f);
  EXPECT_EQ(b->idleMaterial->color().a, player::BubbleMaterial()->color().a);  // others untouched
}

// Hovering switches the renderer on without making the tag itself visible, and leaving has to
// switch it off again, or the hidden tag would stay revealed.
TEST_F(PlayerTest, HoveringAnInvisibleTagShowsItOnlyWhileHovered) {
  Launch(Doc(kTags));
  auto* ghost = Tag("ghost");
  auto* bubble = ghost->bubble->GetComponent<BubbleScript>();
  auto* renderer = ghost->bubble->GetComponent<engine::MeshRenderer>();
  ASSERT_FALSE(ghost->ShouldBeVisible);
  bubble->SelectionEnter();
  EXPECT_TRUE(renderer->enabled());
  bubble->SelectionLeave();
  EXPECT_FALSE(renderer->enabled());
}

TEST_F(PlayerTest, ClickingABubbleTriggersItsTag) {
  Launch(Doc(kTags));
  auto* tag = Tag("info");
  // Checked first so that the final expectation can only be met by the click.
  ASSERT_FALSE(tag->anim()->GetBool("isActivated"));
  tag->bubble->GetComponent<BubbleScript>()->SelectionClick();
  EXPECT_TRUE(tag->anim()->GetBool("isActivated"));
}

// The bubble gets the preloaded material itself as its idle material, lives for a step and is
// destroyed. The texture must still be attached with its pixels intact, because other users of the
// preloaded picture rely on it.
TEST_F(PlayerTest, APictureBubbleNeverTakesItsTextureFromThePreloadedPictures) {
  Launch(Doc(kTags));
  auto texture = std::make_shared<engine::Texture2D>(4, 4, false);
  texture->SetPixels32(std::vector<engine::Color32>(16, engine::Color32(10, 20, 30, 255)));
  auto preloaded = player::MaterialHelper::Picture2DMaterial();
  preloaded->set_mainTexture(texture);
  auto* obj = engine::SceneObject::Create("marker-picture");
  obj->AddComponent<engine::MeshFilter>()->set_sharedMesh(player::ObjectHelper::CreatePlaneMesh(1, 1, false));
  obj->AddComponent<engine::MeshRenderer>();
  auto* bubble = obj->AddComponent<BubbleScript>();
  bubble->isPicture = true;
  bubble->idleMaterial = preloaded;
  // A copy of the material that still points to the same texture, so both bubble materials lead to
  // the preloaded picture.
  bubble->selectedMaterial = std::make_shared<engine::Material>(*preloaded);
  // Lets the bubble start with the fields set above before it is destroyed.
  Step();
  engine::Destroy(obj);
  Step();
  ASSERT_EQ(preloaded->mainTexture(), texture);
  EXPECT_EQ(texture->GetPixels32().at(5), engine::Color32(10, 20, 30, 255));
}

// The "/n" mark turns into a line break and each line gets a space on both sides, so "two/nlines"
// reads " two \n lines ". The text takes the tag's first colour and the background the second.
TEST_F(PlayerTest, CaptionsShowTheirTextSpacedInTheTagColoursAndScaleWithTheStyleSize) {
  Launch(Doc(kTags));
  // The caption is a sibling of the bubble, so it is looked up from the bubble's parent.
  auto* holder = Tag("info")->bubble->transform().parent();
  auto* caption = Child(*holder, "Caption")->sceneObject()->GetComponent<player::CaptionScript>();
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->textObject->text(), " two \n lines ");
  EXPECT_NEAR(caption->textObject->color().r, 1, 1e-4f);
  EXPECT_TRUE(caption->textBackground->enabled());
  EXPECT_NEAR(caption->textBackground->color().b, 1, 1e-4f);
  EXPECT_EQ(Children(*holder), (std::vector<std::string>{"bubble", "info", "Caption"}));

  struct Case {
    int styleSize, fontSize;
  };
  // The font size is eight times the style size, for instance 7 * 8 = 56.
  for (const Case c : {Case{5, 40}, Case{10, 80}, Case{7, 56}}) {
    auto* label = player::CaptionScript::Create(nullptr, "label");
    // Size and text are set before the step because the label applies them while it runs, not on
    // assignment.
    label->size = c.styleSize;
    label->text = std::nullopt;
    Step();
    EXPECT_EQ(label->textObject->fontSize, c.fontSize) << c.styleSize;
    // A missing text gives an empty string, without the padding spaces that real lines get.
    EXPECT_EQ(label->textObject->text(), "");
  }
  auto* text = Child(Tag("text")->content->transform(), "TextTag")->sceneObject()->GetComponent<player::CaptionScript>();
  EXPECT_EQ(text->textObject->text(), " hello ");
}

// The colour is chosen by a part of the child's name, whatever its case, and the spelling "outter"
// counts as outer. A name with neither word, such as "shadow", keeps its colour.
TEST_F(PlayerTest, IconChildrenTakeInnerAndOuterColoursByName) {
  Launch(Doc(kTags));
  auto* bubble = Tag("info")->bubble->GetComponent<BubbleScript>();
  ASSERT_TRUE(bubble->icon);
  // All four children start with this one material, so a child that is coloured must get its own
  // copy, or the last colour set would show on all of them.
  auto shared = std::make_shared<engine::Material>("Unlit/Color");
  struct Case {
    const char* name;
    engine::Color want;
  };
  // Pure red and pure blue differ in both channels compared below. The untouched colour is read
  // before any colouring takes place.
  const engine::Color inner{1, 0, 0, 1}, outer{0, 0, 1, 1}, untouched = shared->color();
  const Case cases[] = {{"Icon_INNER", inner}, {"ring-outter", outer}, {"outer", outer}, {"shadow", untouched}};
  std::vector<engine::MeshRenderer*> renderers;
  for (const auto& c : cases) {
    auto* child = engine::SceneObject::Create(c.name, &bubble->icon->transform());
    // Kept in the order of the cases, so the same index finds a renderer and its expected colour.
    renderers.push_back(child->AddComponent<engine::MeshRenderer>());
    renderers.back()->set_sharedMaterial(shared);
  }
  bubble->SetIconColor(inner, outer);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto got = renderers[i]->sharedMaterial()->color();
    EXPECT_NEAR(got.r, cases[i].want.r, 1e-4f) << cases[i].name;
    EXPECT_NEAR(got.b, cases[i].want.b, 1e-4f) << cases[i].name;
  }
  EXPECT_NEAR(shared->color().r, untouched.r, 1e-4f);  // the shared template material stays
}
