// The editable tag views per type: their class, configs and media types; what they draw still
// (text bubbles, unit planes, placeholders, measured proportions) and that a redraw or a removal
// first lets go of whatever holds the tag.
#include <gtest/gtest.h>

#include <filesystem>

#include "content/storage/MediaHelper.h"
#include "common/Config.h"
#include "editor/EditExperienceScript.h"
#include "editor/EditTopicScript.h"
#include "editor/EditWorldScript.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Texture2D.h"
#include "player/PlayerFixture.h"
#include "player/objects/GrabbableObjectHandler.h"
#include "player/tags/SlideShowController.h"

using namespace player_test;
using namespace editor;
using Type = model::Topic::TopicTypeEnum;

namespace {

const char* kDoc =
    R"({"experience":{"id":"exp-views","Worlds":[{"Id":"w","Type":"Void","Topics":[]}]},"resourceManifest":{"resources":{}}})";

engine::Transform* Find(engine::Transform& t, const std::string& name) {
  for (int i = 0; i < t.childCount(); ++i) {
    auto* c = t.GetChild(i);
    if (c->sceneObject()->name == name) return c;
    if (auto* deeper = Find(*c, name)) return deeper;
  }
  return nullptr;
}

class ViewsTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    dir = std::filesystem::temp_directory_path() / ("views-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Launch(std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(kDoc)));
  }
  void TearDown() override {
    PlayerTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // A stored picture of that size, registered as media id.
  void Picture(const std::string& id, int w, int h) {
    engine::ImageData img(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.Set(x, y, {200, 40, 40, 255});
    const auto path = dir / (id + ".png");
    engine::ImageCodec::WritePng(path, img);
    exp->MediaLocalPaths[id] = path.string();
  }
  // A prepared view of a display topic of that type.
  template <class View = EditTopicScript>
  View* MakeView(std::shared_ptr<model::Topic> topic, EditWorldScript* world = nullptr) {
    auto* o = engine::SceneObject::Create(topic->Id);
    auto* view = AddEditTopicScript(topic->Type, *o);
    auto* script = dynamic_cast<player::TopicScript*>(view);
    script->Topic = topic;
    script->Experience = exp;
    view->set_OriginalTopic(std::make_shared<model::Topic>(*topic));
    view->set_ParentWorld(world);
    script->Prepare();
    return dynamic_cast<View*>(view);
  }
  static std::shared_ptr<model::Topic> TopicOf(Type type, const std::string& id) {
    auto t = type == Type::QCM ? std::make_shared<model::ExerciseTag>() : std::make_shared<model::Topic>(type);
    t->Type = type;
    t->Id = id;
    t->HasBubble = true;
    t->Size = model::Point3D{1, 1, 0};
    return t;
  }
  std::filesystem::path dir;
};

// A grip that records its release.
class FakePointer : public engine::Component, public player::IGrabPointer {
 public:
  int forgotten = 0;
  devices::VRControllerTypeEnum PointerType() const override { return devices::VRControllerTypeEnum::Undefined; }
  void ForgetGrabbedHit() override { ++forgotten; }
  engine::Vector2 PadPosition() const override { return {0, 0}; }
};

class HeldHandler : public player::GrabbableObjectHandler {
 public:
  bool CanBeGrabbed() const override { return true; }
};

}  // namespace

TEST_F(ViewsTest, EachTagTypeHasItsViewConfigAndMediaType) {
  struct Case {
    Type type;
    std::optional<model::ResourceType> media;
    bool flat;
  };
  const Case cases[] = {
      {Type::Door, std::nullopt, true},
      {Type::Info, std::nullopt, true},
      {Type::Image2D, model::ResourceType::Pic2D, true},
      {Type::Video2D, model::ResourceType::Video2D, true},
      {Type::Slides2D, model::ResourceType::Slideshow, true},
      {Type::Object3D, model::ResourceType::Object3D, false},
      {Type::QCM, std::nullopt, true},
      {Type::Mic, std::nullopt, true},
      {Type::Audio, std::nullopt, true},
      {Type::Text, std::nullopt, true},
      {Type::Marker, model::ResourceType::Pic2D, true},
      {Type::Special, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    auto* o = engine::SceneObject::Create("tag");
    auto* view = AddEditTopicScript(c.type, *o);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->TagObject(), o);
    EXPECT_EQ(view->MediaResourceType(), c.media);
    EXPECT_EQ(dynamic_cast<EditTopicScript*>(view) != nullptr, c.flat);
    EXPECT_EQ(c.type == Type::Object3D, dynamic_cast<Object3DEditTopicScript*>(view) != nullptr);
    // The config of the type, a new one at each read.
    auto a = view->TagConfig(), b = view->TagConfig();
    EXPECT_NE(a.get(), b.get());
    auto expected = TagConfig::For(c.type)->Fields();
    auto fields = a->Fields();
    ASSERT_EQ(fields.size(), expected.size());
    for (size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(fields[i].Name, expected[i].Name);
      EXPECT_EQ(fields[i].IsEditable, expected[i].IsEditable) << fields[i].Name;
    }
    EXPECT_EQ(view->MediaRelativeDimensions().x, 1);
    EXPECT_EQ(view->MediaRelativeDimensions().y, 1);
  }
  auto* o = engine::SceneObject::Create("bad");
  EXPECT_THROW(AddEditTopicScript(static_cast<Type>(42), *o), std::invalid_argument);
}

TEST_F(ViewsTest, ATextTagWithABubbleShowsItAndBubbleClicksDoNothing) {
  auto text = TopicOf(Type::Text, "text");
  text->Caption = "hello";
  auto* view = MakeView(text);
  ASSERT_TRUE(view->bubble);
  auto* bubble = view->bubble->GetComponent<player::BubbleScript>();
  ASSERT_NE(dynamic_cast<EditBubbleScript*>(bubble), nullptr);
  // A click on it neither triggers the tag nor reports it.
  const auto before = rec.events.size();
  engine::PointerEventData data;
  view->bubble->GetComponent<player::BubbleClick>()->OnPointerClick(data);
  Step(5);
  EXPECT_EQ(rec.events.size(), before);
  if (auto* a = view->anim()) {
    EXPECT_FALSE(a->GetBool("isActivated"));
  }
}

TEST_F(ViewsTest, PicturesAreUnitPlanesScaledAndMeasured) {
  struct Case {
    int w, h;
    float rx, ry;
  };
  for (const auto& c : {Case{300, 150, 1, 0.5f}, Case{64, 64, 1, 1}, Case{100, 400, 0.25f, 1}}) {
    const std::string id = "pic" + std::to_string(c.w) + "x" + std::to_string(c.h);
    Picture(id, c.w, c.h);
    auto t = TopicOf(Type::Image2D, id);
    t->Media = id;
    t->IsBordered = true;
    t->KeepsProportion = true;
    t->Size = model::Point3D{2, 2, 0};
    auto* view = MakeView(t);
    EXPECT_NEAR(view->MediaRelativeDimensions().x, c.rx, 1e-5f) << id;
    EXPECT_NEAR(view->MediaRelativeDimensions().y, c.ry, 1e-5f) << id;
    auto* pic = Find(view->transform(), "Pic2D");
    ASSERT_NE(pic, nullptr);
    // A 1 x 1 mesh, the size in the object's scale.
    EXPECT_NEAR(pic->sceneObject()->GetComponent<engine::MeshFilter>()->sharedMesh()->vertices()[0].x, 0.5f, 1e-5f);
    EXPECT_NEAR(pic->localScale().x, 2 * c.rx, 1e-4f) << id;
    EXPECT_NEAR(pic->localScale().y, 2 * c.ry, 1e-4f) << id;
    auto* border = Find(view->transform(), "Border");
    ASSERT_NE(border, nullptr);
    EXPECT_NEAR(border->localScale().x, 2 * c.rx, 1e-4f) << id;
  }
}

TEST_F(ViewsTest, MissingMediaShowsPlaceholdersInTheDisplayTopicOnly) {
  auto pic = TopicOf(Type::Image2D, "pic");
  auto* picView = MakeView(pic);
  EXPECT_EQ(picView->Topic()->Media, content::MediaHelper::EmptyImage);
  EXPECT_FALSE(picView->OriginalTopic()->Media);

  Picture(content::MediaHelper::GetSlideMediaId(content::MediaHelper::EmptySlideshow, 0), 64, 32);
  auto slides = TopicOf(Type::Slides2D, "slides");
  slides->Size = model::Point3D{2, 1.5, 0};
  slides->IsBordered = true;
  slides->KeepsProportion = true;
  auto* slidesView = MakeView<Slides2DEditTopicScript>(slides);
  // The slide is an unscaled 1 x 0.5 plane under the show scaled by the tag's size; the border
  // goes round the scaled slide.
  auto* slide = Find(slidesView->slideshow->transform(), "0");
  ASSERT_NE(slide, nullptr);
  EXPECT_NEAR(slide->sceneObject()->GetComponent<engine::MeshFilter>()->sharedMesh()->vertices()[0].y, 0.25f, 1e-5f);
  ASSERT_TRUE(slidesView->border);
  EXPECT_NEAR(slidesView->border->transform().localScale().x, 2, 1e-5f);
  EXPECT_NEAR(slidesView->border->transform().localScale().y, 0.75f, 1e-5f);
  EXPECT_EQ(slidesView->Topic()->Media, content::MediaHelper::EmptySlideshow);
  EXPECT_EQ(slidesView->GetSlideCount(), 1);
  ASSERT_TRUE(slidesView->slideshow);
  EXPECT_NEAR(slidesView->slideshow->transform().localScale().x, 2, 1e-5f);
  EXPECT_NEAR(slidesView->slideshow->transform().localScale().y, 1.5f, 1e-5f);
  // Both buttons shown, and the show no longer hides them.
  auto* show = slidesView->slideshow->GetComponent<player::SlideshowController>();
  ASSERT_NE(show, nullptr);
  EXPECT_FALSE(show->prevButton);
  EXPECT_FALSE(show->nextButton);
  for (const char* name : {"Prev", "Next"}) {
    auto* button = Find(slidesView->transform(), name);
    ASSERT_NE(button, nullptr) << name;
    EXPECT_TRUE(button->sceneObject()->activeSelf()) << name;
  }
  Step(10);
  for (const char* name : {"Prev", "Next"}) EXPECT_TRUE(Find(slidesView->transform(), name)->sceneObject()->activeSelf());

  auto video = TopicOf(Type::Video2D, "video");
  auto* videoView = MakeView(video);
  EXPECT_EQ(videoView->Topic()->Media, content::MediaHelper::EmptyVideo);
  EXPECT_FALSE(videoView->LaunchesVideo());
}

TEST_F(ViewsTest, RedrawAndRemovalFirstReleaseWhatHoldsTheTag) {
  for (bool redraw : {true, false}) {
    auto* view = MakeView(TopicOf(Type::Door, redraw ? "door-redraw" : "door-remove"));
    ASSERT_TRUE(view->bubble);
    auto* controller = engine::SceneObject::Create("controller");
    auto* pointer = controller->AddComponent<FakePointer>();
    auto* handler = view->bubble->AddComponent<HeldHandler>();
    handler->Grab(&controller->transform());
    ASSERT_TRUE(handler->isGrabbed);
    ASSERT_EQ(handler->controllerScript(), pointer);
    if (redraw) view->Redraw();
    else view->Remove();
    EXPECT_FALSE(handler->isGrabbed) << redraw;
    EXPECT_EQ(handler->GrabbingController(), nullptr) << redraw;
    EXPECT_EQ(pointer->forgotten, 1) << redraw;
  }
  // Nothing held and no tag object: nothing to release, no failure.
  ReleaseTagHolders(nullptr);
  auto* free = MakeView(TopicOf(Type::Info, "free"));
  free->Remove();
}

TEST_F(ViewsTest, AnEmptyTextureMeasuresOneByOne) {
  auto empty = std::make_shared<engine::Texture2D>(0, 0, false);
  auto wide = std::make_shared<engine::Texture2D>(300, 150, false);
  auto r = EditableTagBase::RelativeDimensions(empty.get());
  EXPECT_EQ(r.x, 1);
  EXPECT_EQ(r.y, 1);
  r = EditableTagBase::RelativeDimensions(nullptr);
  EXPECT_EQ(r.x, 1);
  r = EditableTagBase::RelativeDimensions(wide.get());
  EXPECT_FLOAT_EQ(r.x, 1);
  EXPECT_FLOAT_EQ(r.y, 0.5f);
}

TEST_F(ViewsTest, AMarkerWithoutMediaIsMadeUniformOnceAndRecorded) {
  auto* edit = engine::SceneObject::Create("Editor")->AddComponent<EditExperienceScript>();
  app::Config::experienceScript = edit;
  auto* world = engine::SceneObject::Create("world")->AddComponent<EditWorldVoidScript>();
  world->World = std::make_shared<model::TopicWorld>(model::TopicWorld::WorldTypeEnum::Void);
  world->World->Id = "w";
  Picture("marker-pic", 40, 20);
  struct Case {
    const char* id;
    model::Point3D scale;
    const char* media;
    bool recorded;
  };
  const Case cases[] = {
      {"uneven", {1, 2, 1}, nullptr, true},
      {"uniform", {2, 2, 2}, nullptr, false},
      {"with-media", {1, 2, 1}, "marker-pic", false},
  };
  for (const auto& c : cases) {
    auto t = TopicOf(Type::Marker, c.id);
    t->Scale = c.scale;
    if (c.media) t->Media = c.media;
    const auto before = edit->PendingChanges.size();
    auto* view = MakeView(t, world);
    ASSERT_EQ(edit->PendingChanges.size(), before + (c.recorded ? 1 : 0)) << c.id;
    if (!c.recorded) {
      EXPECT_EQ(view->OriginalTopic()->Scale, c.scale) << c.id;
      continue;
    }
    auto op = std::dynamic_pointer_cast<model::ReplacePatchOperation>(edit->PendingChanges.back());
    ASSERT_TRUE(op);
    EXPECT_EQ(op->Property, "Scale");
    EXPECT_EQ(op->NewValue, engine::json::Json("2,2,2"));
    EXPECT_EQ(op->CurrentValue, engine::json::Json("1,2,1"));
    EXPECT_EQ(op->Target->TopicId(), c.id);
    EXPECT_EQ(op->Target->WorldId(), "w");
    EXPECT_EQ(view->OriginalTopic()->Scale, (model::Point3D{2, 2, 2}));
    EXPECT_EQ(view->Topic()->Scale, (model::Point3D{2, 2, 2}));
  }
  app::Config::experienceScript = nullptr;
}
