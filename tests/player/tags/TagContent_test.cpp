// The drawn objects of every tag type in one played world: tree shape and sizes per type, the
// pictures and their proportions, the panel formats, the slide show from its stored count, the
// flat video plane and its controls, the marker picture, and the content opening on a click.
#include <gtest/gtest.h>

#include "engine/anim/Animator.h"
#include "engine/physics/MeshCollider.h"
#include "engine/render/AnimatedGifPlayer.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "player/tags/BubbleScript.h"
#include "player/tags/CanvasTag.h"
#include "player/tags/CaptionScript.h"
#include "player/tags/TopicDrawing.h"
#include "player/tags/TagWorld.h"

using namespace tags_test;
using player::BubbleScript;

namespace {

// Half width and half height of a plane object's mesh.
engine::Vector2 HalfSize(const engine::Transform* t) {
  // The first vertex is taken to be the corner with positive x and y of a plane centred on its
  // origin. The object must have a MeshFilter with a mesh, as neither is checked. A plane of 1 x
  // 0.5 gives 0.5 and 0.25.
  auto mesh = t->sceneObject()->GetComponent<engine::MeshFilter>()->sharedMesh();
  return {mesh->vertices()[0].x, mesh->vertices()[0].y};
}

}  // namespace

TEST_F(TagWorldTest, TreeShapeAndSizePerTagType) {
  Launch(EveryTagWorld());
  struct Case {
    const char* id;
    // Child names of the tag's "Container" and of its content. They are compared as lists, so the
    // order of creation counts as well as the names.
    std::vector<std::string> container, content;
    float halfW, halfH;  // of the content's first plane, 0 when it has none
  };
  // Half sizes follow from fitting the longer side: 24 x 16 in 0.9 x 0.9 becomes 0.9 x 0.6, hence
  // 0.45 and 0.3. The video is still square because no frame has come yet.
  const Case cases[] = {
      {"door", {"Bubble", "Content"}, {}, 0, 0},
      {"info", {"Bubble", "Content"}, {"InfoFormat0"}, 0, 0},
      {"info-top", {"Bubble", "Content"}, {"InfoFormat1"}, 0, 0},
      {"pic", {"Bubble", "Content"}, {"Pic2D", "Border"}, 0.5f, 0.25f},       // 800 x 400 in 1 x 1
      {"gif", {"Bubble", "Content"}, {"Pic2D"}, 0.45f, 0.3f},                 // 24 x 16 in 0.9 x 0.9
      {"video", {"Bubble", "Content"}, {"Video2D", "Border", "Controllers"}, 0.5f, 0.5f},
      {"slides", {"Bubble", "Content"}, {"Slideshow", "Controllers"}, 0, 0},
      {"obj", {"Bubble", "ParentContent"}, {}, 0, 0},
      {"quiz", {"Bubble", "Content"}, {"QuestionTag"}, 0, 0},
      {"mic", {"Bubble", "Content"}, {"Controllers"}, 0, 0},  // drawn by the microphone tag itself
      {"audio", {"Bubble", "Content"}, {}, 0, 0},
      {"text", {"Content"}, {"TextTag"}, 0, 0},
      {"marker", {"Bubble", "Content"}, {}, 0, 0},  // the picture moved under "Bubble"
      {"timer", {"Bubble", "Content"}, {"Timer"}, 0, 0},
      {"score", {"Bubble", "Content"}, {"Score2"}, 0, 0},
      {"score-empty", {"Bubble", "Content"}, {}, 0, 0},
  };
  for (const auto& c : cases) {
    auto* tag = Tag(c.id);
    ASSERT_NE(tag, nullptr) << c.id;
    auto* container = Child(tag->transform(), "Container");
    ASSERT_NE(container, nullptr) << c.id;
    EXPECT_EQ(Children(*container), c.container) << c.id;
    // Every type must have a content object, even those that draw nothing in it, since the lines
    // below dereference it.
    ASSERT_TRUE(tag->content) << c.id;
    EXPECT_EQ(Children(tag->content->transform()), c.content) << c.id;
    if (c.halfW > 0) {
      // Looks at the first child only, so a type with a checked size must draw its plane before
      // its border or controls.
      const auto half = HalfSize(tag->content->transform().GetChild(0));
      EXPECT_NEAR(half.x, c.halfW, 1e-4f) << c.id;
      EXPECT_NEAR(half.y, c.halfH, 1e-4f) << c.id;
    }
  }
  // Bubble holders: the bubble, the type's icon, the caption when there is one.
  EXPECT_EQ(Children(*Child(*Child(Tag("door")->transform(), "Container"), "Bubble")),
            (std::vector<std::string>{"bubble", "door", "Caption"}));
  // The picture stands alone in the holder: the marker has neither the usual bubble nor an icon
  // beside it.
  EXPECT_EQ(Children(*Child(*Child(Tag("marker")->transform(), "Container"), "Bubble")),
            (std::vector<std::string>{"Pic2D"}));
}

TEST_F(TagWorldTest, PicturesFacingTheCameraUseTheOpposedPlaneAndStyleLessPanelsAreNotDrawn) {
  // The camera is set up before the launch because the planes are drawn then and choose their side
  // by where the camera is.
  auto* camera = engine::SceneObject::Create("Main Camera");
  camera->tag = "MainCamera";
  camera->AddComponent<engine::Camera>();
  Launch(EveryTagWorld(R"([
    {"Id":"away","Type":"Image2D","HasBubble":true,"Media":"anim","Position":"0,0,-4"},
    {"Id":"facing","Type":"Image2D","HasBubble":true,"KeepsProportion":true,"Media":"anim","Position":"0,0,-4","Rotation":"0,180,0"},
    {"Id":"still-facing","Type":"Image2D","HasBubble":true,"Media":"wide","Position":"1,0,-4","Rotation":"0,180,0"},
    {"Id":"no-panel-style","Type":"Info","HasBubble":true,"Position":"2,0,-4"}])"));
  // The same two triangles with two indices swapped in each, which turns the visible side of the
  // plane around.
  const std::vector<int> plain{0, 2, 1, 0, 3, 2}, opposed{0, 1, 2, 0, 2, 3};
  struct Case {
    const char* id;
    // Refers to the two lists above, which outlive the loop that uses the cases.
    const std::vector<int>& winding;
  };
  for (const Case c : {Case{"away", plain}, Case{"facing", opposed}, Case{"still-facing", opposed}}) {
    auto* plane = Child(Tag(c.id)->content->transform(), "Pic2D");
    ASSERT_NE(plane, nullptr) << c.id;
    // The GIF planes were rebuilt at the GIF's size once it loaded: still with their facing.
    EXPECT_EQ(plane->sceneObject()->GetComponent<engine::MeshFilter>()->sharedMesh()->triangles(), c.winding) << c.id;
  }
  // At full width 1 a 24 x 16 picture is 2/3 high, so half of it is 1/3. This shows that the plane
  // was rebuilt from the GIF's own size.
  EXPECT_NEAR(HalfSize(Child(Tag("facing")->content->transform(), "Pic2D")).y, 1.0f / 3, 1e-4f);  // 24 x 16
  // An Info topic without a panel style keeps its content object but gets nothing drawn in it.
  EXPECT_TRUE(Children(Tag("no-panel-style")->content->transform()).empty());
}

TEST_F(TagWorldTest, AnAnimatedMarkerPictureKeepsPlayingWhileHovered) {
  Launch(EveryTagWorld(R"([{"Id":"gif-marker","Type":"Marker","HasBubble":true,"Media":"anim","Position":"0,0,-4"}])"));
  auto* b = Tag("gif-marker")->bubble->GetComponent<BubbleScript>();
  // The picture itself plays the part of the bubble here, so it carries the hover behaviour as
  // well as the GIF player checked next.
  ASSERT_TRUE(b && b->isPicture);
  ASSERT_NE(b->sceneObject()->GetComponent<engine::AnimatedGifPlayer>(), nullptr);
  ASSERT_NE(b->idleMaterial->mainTexture(), nullptr);
  b->SelectionEnter();
  // Hovering swaps the renderer to a second material. It must carry the frame the idle one is
  // showing, or the picture would change or stop as the pointer enters.
  EXPECT_EQ(b->selectedMaterial->mainTexture(), b->idleMaterial->mainTexture());
  EXPECT_EQ(b->sceneObject()->GetComponent<engine::MeshRenderer>()->sharedMaterial(), b->selectedMaterial);
}

TEST_F(TagWorldTest, PanelsOfEveryFormatTakeTheirPictureAndTheStyleColours) {
  Launch(EveryTagWorld());
  auto* plain = Tag("info")->content->GetComponentInChildren<player::CanvasTag>();
  auto* top = Tag("info-top")->content->GetComponentInChildren<player::CanvasTag>();
  ASSERT_TRUE(plain && top);
  // Format 0 has no picture at all, unlike a picture format whose media is missing: that one keeps
  // its picture object without a sprite.
  EXPECT_FALSE(plain->picture);  // text only
  ASSERT_TRUE(top->picture);
  ASSERT_NE(top->picture->sprite(), nullptr);
  EXPECT_EQ(top->picture->sprite()->texture()->width(), 64);
  EXPECT_EQ(plain->text->text(), "Latin text  \n  on two lines");
  EXPECT_NEAR(plain->background->color().r, 0x1e / 255.0f, 1e-3f);

  // Where the picture sits against the text, per format; a missing picture keeps the placeholder.
  struct Case {
    int format;
    // Lower-left anchors as fractions of the panel. Format 1 has the picture in the upper half,
    // format 2 has it on the left with the text starting at the middle, and format 3 has it on the
    // right.
    float pictureMinX, pictureMinY, textMinX;
  };
  for (const Case c : {Case{1, 0.03f, 0.52f, 0}, Case{2, 0.03f, 0.05f, 0.5f}, Case{3, 0.51f, 0.05f, 0},
                       Case{4, 0.03f, 0.03f, 0}}) {
    // Creates the panel directly under an existing content object, so each format is reached
    // without a topic of its own in the world.
    auto* panel = player::CanvasTag::Create(Tag("info")->content.get(), c.format);
    // No media goes by the name "absent" here, so the picture must be left without a sprite while
    // its layout stays in place.
    panel->GenerateContent("t", "x", "absent", nullptr, &mediaPaths);
    ASSERT_TRUE(panel->picture) << c.format;
    EXPECT_EQ(panel->picture->sprite(), nullptr) << c.format;
    auto* pictureRect = panel->picture->rectTransform();
    EXPECT_NEAR(pictureRect->anchorMin().x, c.pictureMinX, 1e-4f) << c.format;
    EXPECT_NEAR(pictureRect->anchorMin().y, c.pictureMinY, 1e-4f) << c.format;
    EXPECT_NEAR(panel->text->rectTransform()->anchorMin().x, c.textMinX, 1e-4f) << c.format;
  }
}

TEST_F(TagWorldTest, ClickingABubbleOpensAndClosesItsContentWithTheBubbleAtItsCorner) {
  auto doc = EveryTagWorld(R"([{"Id":"pic","Type":"Image2D","HasBubble":true,"Media":"wide","KeepsProportion":true,"Position":"0,0,-3","Size":"1,1,1","Caption":"Look"}])");
  Launch(doc);
  auto* tag = Tag("pic");
  auto& content = tag->content->transform();
  auto* bubble = tag->bubble->GetComponent<BubbleScript>();
  // Closed content is not deactivated but scaled to zero; opening and closing animate this scale.
  EXPECT_NEAR(content.localScale().x, 0, 1e-6f);
  // The corner the bubble will move to is known before the first click: half of the 1 x 0.5 plane
  // that a picture twice as wide as high fills in a 1 x 1 size.
  EXPECT_NEAR(bubble->xcornerPos, 0.5f, 1e-5f);
  EXPECT_NEAR(bubble->ycornerPos, 0.25f, 1e-5f);
  EXPECT_TRUE(bubble->moves);

  Click("pic", 3);
  // Read while the opening is still running, so the two bounds prove an animation and not a jump
  // from 0 to 1.
  const float midway = content.localScale().x;
  EXPECT_GT(midway, 0.0f);
  EXPECT_LT(midway, 1.0f);  // it grows over a quarter of a second
  Step(30);
  EXPECT_NEAR(content.localScale().x, 1, 1e-4f);
  EXPECT_FALSE(tag->caption->activeSelf());  // hidden while open
  // The bubble now sits on the upper right corner stored above, and its icon has to travel with
  // it.
  EXPECT_NEAR(tag->bubble->transform().localPosition().x, 0.5f, 1e-4f);
  EXPECT_NEAR(tag->bubble->transform().localPosition().y, 0.25f, 1e-4f);
  EXPECT_NEAR(bubble->icon->transform().localPosition().x, 0.5f, 1e-4f);

  Click("pic", 30);
  // The second click undoes everything: the content shrinks to zero, the caption returns and the
  // bubble goes back to the centre.
  EXPECT_NEAR(content.localScale().x, 0, 1e-4f);
  EXPECT_TRUE(tag->caption->activeSelf());
  EXPECT_NEAR(tag->bubble->transform().localPosition().x, 0, 1e-4f);
}

TEST_F(TagWorldTest, SlideShowDrawsTheStoredSlidesThatDecodeWithHiddenControls) {
  Launch(EveryTagWorld());
  auto* tag = Tag("slides");
  auto& show = tag->slideshow->transform();
  // Slides keep the number they were stored under, so the names have a gap while the child
  // positions do not: child 1 is slide "2".
  EXPECT_EQ(Children(show), (std::vector<std::string>{"0", "2"}));  // slide 1 does not decode
  EXPECT_TRUE(show.GetChild(0)->sceneObject()->activeSelf());
  EXPECT_FALSE(show.GetChild(1)->sceneObject()->activeSelf());
  // The topic's 0.9 x 0.9 is used as it stands, so half the width is 0.45 whatever the picture's
  // own shape.
  EXPECT_NEAR(HalfSize(show.GetChild(0)).x, 0.45f, 1e-4f);  // without KeepsProportion: Size
  auto* controls = tag->tagController.get();
  ASSERT_NE(controls, nullptr);
  EXPECT_EQ(Children(controls->transform()), (std::vector<std::string>{"Prev", "Next"}));
  // Half the slide's height plus a gap of 0.15 puts the controls just under its lower edge.
  EXPECT_NEAR(controls->transform().localPosition().y, -(0.45f + 0.15f), 1e-4f);
  // The show has not been started, and there is nothing before its first slide either.
  EXPECT_FALSE(Child(controls->transform(), "Prev")->sceneObject()->activeSelf());
  EXPECT_NEAR(Child(controls->transform(), "Next")->localPosition().x, 0.15f, 1e-5f);
  EXPECT_NEAR(Child(controls->transform(), "Next")->localScale().x, 0.5f, 1e-5f);

  // Proportioned slides fit their longer side; hidden controls leave an empty "Controllers".
  engine::Texture2D wide(400, 200, false);
  model::Topic t;
  t.Size = model::Point3D{0.9, 0.9, 1};
  t.KeepsProportion = true;
  // These are full dimensions, not halves: 400 x 200 fits its width to 0.9, which leaves a height
  // of 0.45.
  EXPECT_NEAR(player::TopicDrawing::GetSlideShowPictureDimensions(wide, t).y, 0.45f, 1e-5f);
  tag->Topic->IsControlsHidden = true;
  // Called directly on the running tag after changing the topic. It still returns a holder, so
  // code that places the controls has an object to move even when there are no buttons in it.
  auto* empty = player::TopicDrawing::DrawControllers(*tag);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->transform().childCount(), 0);
}

TEST_F(TagWorldTest, FlatVideoPlaneTakesItsPictureProportionOnceTheFirstFrameCame) {
  Launch(EveryTagWorld());
  auto* tag = Tag("video");
  auto* controls = tag->tagController.get();
  ASSERT_NE(controls, nullptr);
  // A video has its own three controls, where a slide show has Prev and Next.
  EXPECT_EQ(Children(controls->transform()), (std::vector<std::string>{"Play", "Pause", "Stop"}));
  struct Case {
    const char* name;
    float x;
    // The type each control's BubbleScript carries, which is how a click on it can be told apart
    // from a click on the others.
    player::ControllerTypeEnum type;
  };
  for (const Case c : {Case{"Play", 0.25f, player::ControllerTypeEnum::Play}, Case{"Pause", 0, player::ControllerTypeEnum::Pause},
                       Case{"Stop", -0.25f, player::ControllerTypeEnum::Stop}}) {
    auto* control = Child(controls->transform(), c.name);
    EXPECT_NEAR(control->localPosition().x, c.x, 1e-5f) << c.name;
    auto* b = control->sceneObject()->GetComponentInChildren<BubbleScript>();
    ASSERT_NE(b, nullptr) << c.name;
    EXPECT_EQ(b->controllerType, c.type) << c.name;
    // A control stays in its row, unlike a tag's bubble that travels to the corner of the content.
    EXPECT_FALSE(b->moves) << c.name;
  }
  // Placed for the square placeholder: 0.5 for half its height plus the gap of 0.15.
  EXPECT_NEAR(controls->transform().localPosition().y, -0.65f, 1e-5f);
  Step(3);
  EXPECT_FALSE(tag->videoSized);  // no picture yet: the 1 x 1 placeholder

  // The first frame, 16:9, as the video element would hand it over.
  auto* renderer = tag->videoPlane->GetComponent<engine::MeshRenderer>();
  // Setting the texture on the plane's material is all the test does; the tag has to notice the
  // picture by itself during the next step.
  renderer->sharedMaterial()->set_mainTexture(std::make_shared<engine::Texture2D>(1600, 900, false));
  Step();
  EXPECT_TRUE(tag->videoSized);
  // At width 1 a 1600 x 900 picture is 0.5625 high, half of which is 0.28125.
  EXPECT_NEAR(HalfSize(&tag->videoPlane->transform()).y, 0.28125f, 1e-4f);
  // The border is redrawn around the new plane and reaches 0.025 beyond it on each side: 0.5 +
  // 0.025.
  EXPECT_NEAR(HalfSize(&tag->border->transform()).x, 0.525f, 1e-4f);
  EXPECT_NEAR(controls->transform().localPosition().y, -(0.28125f + 0.15f), 1e-4f);
  // The place where the bubble goes on opening must follow the new height too, or it would stop at
  // the corner of the old square.
  EXPECT_NEAR(tag->bubble->GetComponent<BubbleScript>()->ycornerPos, 0.28125f, 1e-4f);
}

TEST_F(TagWorldTest, MarkerPictureReplacesItsBubbleAndTogglesItsCollider) {
  Launch(EveryTagWorld());
  auto* tag = Tag("marker");
  ASSERT_TRUE(tag->bubble);
  EXPECT_EQ(tag->bubble->name, "Pic2D");
  // The script sits on the picture object itself, since that object has taken the bubble's place.
  auto* b = tag->bubble->GetComponent<BubbleScript>();
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->isPicture);
  EXPECT_NEAR(tag->bubble->transform().localScale().x, 0.4f, 1e-6f);
  // The hover opacity as drawn. The colour change further down replaces it with 150/255, about
  // 0.59, so the two checks expect different values on purpose.
  EXPECT_NEAR(b->selectedMaterial->color().a, 0.7f, 1e-5f);
  EXPECT_NE(b->idleMaterial->mainTexture(), nullptr);
  auto* collider = tag->bubble->GetComponent<engine::MeshCollider>();
  ASSERT_NE(collider, nullptr);
  EXPECT_TRUE(collider->convex);
  EXPECT_TRUE(collider->enabled());  // the toggle has run: off one frame, then on again

  // The picture keeps alpha 1 when idle after a colour change; the hover look takes 150/255.
  b->SetColor("#FF0000");
  EXPECT_NEAR(b->idleMaterial->color().a, 1, 1e-5f);
  EXPECT_NEAR(b->selectedMaterial->color().a, 150 / 255.0f, 1e-5f);
}

TEST_F(TagWorldTest, MarkerColliderIsOffForOneFrameAfterDrawing) {
  auto doc = EveryTagWorld();
  // The tag is assembled by hand so that the steps right after its drawing can be watched; after a
  // full launch the collider is already on again.
  auto* obj = engine::SceneObject::Create("lone-marker");
  auto* tag = obj->AddComponent<player::TopicScript>();
  tag->Topic = std::make_shared<model::Topic>(model::Topic::TopicTypeEnum::Marker);
  tag->Topic->Id = "lone";
  tag->Topic->HasBubble = true;
  tag->Topic->Media = "target";
  auto* holder = engine::SceneObject::Create("Experience");
  auto* exp = holder->AddComponent<player::ExperienceScript>();
  // The marker's picture is looked up in these paths, so they and the link to the experience have
  // to be in place before Prepare.
  exp->MediaLocalPaths = mediaPaths;
  tag->Experience = exp;
  tag->Prepare();
  // Read straight after Prepare, with no step between, so the bubble must have been drawn within
  // that call.
  auto* collider = tag->bubble->GetComponent<engine::MeshCollider>();
  ASSERT_NE(collider, nullptr);
  std::vector<bool> seen;
  for (int i = 0; i < 3; ++i) {
    Step();
    // Sampled after each step. The expected false, true, true means that the collider is off for
    // the first frame, comes back in the second and stays on.
    seen.push_back(collider->enabled());
  }
  EXPECT_EQ(seen, (std::vector<bool>{false, true, true}));
}

TEST_F(TagWorldTest, TimerAndScoreHoldersOpenAsTheirTagsNeed) {
  Launch(EveryTagWorld());
  auto* timer = Tag("timer");
  EXPECT_NEAR(timer->content->transform().localScale().x, 0, 1e-6f);
  // The bubble's parent has an animator of its own, apart from the one on the content, so the two
  // can be open or closed independently.
  auto* holder = timer->bubble->transform().parent()->sceneObject();
  auto* holderAnim = holder->GetComponent<engine::Animator>();
  ASSERT_NE(holderAnim, nullptr);
  EXPECT_TRUE(holderAnim->GetBool("isOpened"));
  // For a timer the bubble's holder is open from the start while the content stays closed, which
  // agrees with the content scale of 0 above.
  EXPECT_FALSE(timer->content->GetComponent<engine::Animator>()->GetBool("isOpened"));
  EXPECT_FALSE(timer->bubble->GetComponent<BubbleScript>()->moves);
  // The score panel's bubble moves aside when its content opens, whereas the timer's stays where
  // it is.
  EXPECT_TRUE(Tag("score")->bubble->GetComponent<BubbleScript>()->moves);
}
