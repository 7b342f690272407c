// New scenes and tags: ids, names, defaults per type, placement in front of the controller, and
// the slide picture sizes; the edit configs per tag and scene type.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>

#include "editor/EditConfig.h"
#include "editor/SceneCreationHelper.h"
#include "editor/TagCreationHelper.h"
#include "editor/TagHelper.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Texture2D.h"
#include "support/TestEngine.h"

using namespace editor;
using Type = model::Topic::TopicTypeEnum;
using WorldType = model::TopicWorld::WorldTypeEnum;

namespace {

// The types that the common defaults are checked against; a new type is covered there only once it
// is added here.
const Type kAllTypes[] = {Type::Door, Type::Info,  Type::Image2D, Type::Video2D, Type::Slides2D, Type::Object3D,
                          Type::QCM,  Type::Mic,   Type::Audio,   Type::Text,    Type::Marker,   Type::Special};

// Accepts lowercase hexadecimal in groups of 8, 4, 4, 4 and 12 and nothing around them, so an id
// with capitals or braces fails. The pattern is static to be compiled only once.
bool IsGuid(const std::string& s) {
  static const std::regex guid("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
  return std::regex_match(s, guid);
}

// The name is optional so that a test can tell a tag without a name from one whose name is empty.
std::shared_ptr<model::Topic> Named(const std::string& id, std::optional<std::string> name, Type type = Type::Info) {
  auto t = std::make_shared<model::Topic>(type);
  t->Id = id;
  t->set_Name(std::move(name));
  return t;
}

}  // namespace

TEST(SceneCreationTest, NewScenesHaveTheirTypeNameAndOnlyVoidScenesHaveColours) {
  struct Case {
    WorldType type;
    const char* name;
    bool colours;
  };
  // The name a new scene gets is that of its type, with no number after it, unlike tags.
  for (const auto& c : {Case{WorldType::Void, "Void", true}, Case{WorldType::Pic360, "Pic360", false},
                        Case{WorldType::Video360, "Video360", false}}) {
    auto w = SceneCreationHelper::CreateTopicWorldObject(c.type);
    EXPECT_EQ(w->Type, c.type);
    EXPECT_TRUE(IsGuid(w->Id)) << w->Id;
    EXPECT_EQ(w->Name, c.name);
    EXPECT_EQ(w->Rotation, (model::Point3D{0, 0, 0}));
    // The list has to exist, though empty, so that tags can be added to it; the check is fatal
    // because the next line dereferences it.
    ASSERT_TRUE(w->Topics);
    EXPECT_TRUE(w->Topics->empty());
    EXPECT_FALSE(w->Media) << c.name;
    if (c.colours) {
      EXPECT_EQ(w->Color, "#999999");
      EXPECT_EQ(w->SecondColor, "#DCDCDC");
    } else {
      EXPECT_FALSE(w->Color) << c.name;
      EXPECT_FALSE(w->SecondColor) << c.name;
    }
  }
}

TEST(SceneCreationTest, IdsOfScenesAndTagsMadeOneAfterTheOtherDiffer) {
  std::set<std::string> ids;
  model::TopicWorld world(WorldType::Void);
  // Each round adds one scene id and one tag id to the same set, 100 in all. A set drops
  // duplicates, so one repeat, even between a scene and a tag, would leave 99.
  for (int i = 0; i < 50; ++i) {
    ids.insert(SceneCreationHelper::CreateTopicWorldObject(WorldType::Void)->Id);
    ids.insert(TagCreationHelper::CreateTopicObject(Type::Door, world)->Id);
  }
  EXPECT_EQ(ids.size(), 100u);
  for (const auto& id : ids) EXPECT_TRUE(IsGuid(id)) << id;
}

TEST(TagNamingTest, TheFirstFreeNumberOfTheTypeIsTaken) {
  struct Case {
    const char* what;
    std::vector<std::shared_ptr<model::Topic>> topics;
    Type type;
    const char* expected;
  };
  // Numbers are tried from 1 and the first unused one wins: with Info_1 and Info_3 taken the
  // result is Info_2, whatever the order in the list. A tag without a name takes up its id
  // instead, so the id "Info_1" pushes the new tag to Info_2. Neither case nor trailing spaces are
  // evened out.
  const Case cases[] = {
      {"an empty scene", {}, Type::Info, "Info_1"},
      {"a gap", {Named("a", "Info_1"), Named("b", "Info_3")}, Type::Info, "Info_2"},
      {"a run", {Named("a", "Info_2"), Named("b", "Info_1"), Named("c", "Info_3")}, Type::Info, "Info_4"},
      {"other types do not count", {Named("a", "Door_1", Type::Door), Named("b", "Door_2", Type::Door)}, Type::Info, "Info_1"},
      {"an id reads as the name of a nameless tag", {Named("Info_1", std::nullopt), Named("x", "")}, Type::Info, "Info_2"},
      {"names compare exactly", {Named("a", "info_1"), Named("b", "Info_1 ")}, Type::Info, "Info_1"},
      {"the type's own name", {Named("a", "Image2D_1")}, Type::Image2D, "Image2D_2"},
  };
  for (const auto& c : cases) {
    model::TopicWorld world(WorldType::Void);
    world.Topics = c.topics;
    EXPECT_EQ(TagCreationHelper::GetNewTagName(c.type, world), c.expected) << c.what;
  }
  // A scene without a list counts as one without tags, so numbering starts at 1.
  model::TopicWorld noList(WorldType::Void);
  EXPECT_EQ(TagCreationHelper::GetNewTagName(Type::QCM, noList), "QCM_1");
}

TEST(TagCreationTest, EveryTypeStartsFromTheCommonDefaults) {
  model::TopicWorld world(WorldType::Void);
  world.Topics = model::TopicList{};
  for (Type type : kAllTypes) {
    // These values hold for each type before any later change. A door, for instance, starts with a
    // bubble like the rest, although that type is treated differently when the display copy is
    // simplified.
    auto t = TagCreationHelper::CreateTopicObject(type, world);
    SCOPED_TRACE(static_cast<int>(type));
    EXPECT_EQ(t->Type, type);
    EXPECT_TRUE(IsGuid(t->Id));
    EXPECT_EQ(t->Caption, "");
    EXPECT_EQ(t->Color, "#14dbc0");
    EXPECT_EQ(t->Position, (model::Point3D{0, 0, 0}));
    EXPECT_EQ(t->Rotation, (model::Point3D{0, 0, 0}));
    EXPECT_EQ(t->Scale, (model::Point3D{1, 1, 1}));
    EXPECT_EQ(t->Size, (model::Point3D{1, 1, 0}));
    // All five must be present on a new tag, not just the ones its type uses. The check is fatal
    // because the next line dereferences the lists.
    ASSERT_TRUE(t->DependsOn && t->DiesAfter && t->Rules && t->SlideSequence && t->Content);
    EXPECT_TRUE(t->DependsOn->empty() && t->DiesAfter->empty() && t->Rules->empty() && t->SlideSequence->empty());
    EXPECT_EQ(t->Volume, 1.0f);
    EXPECT_TRUE(t->HasBubble);
    EXPECT_FALSE(t->AnimateOnStart);
    EXPECT_TRUE(t->IsBordered);
    EXPECT_TRUE(t->IsRotationAuto);
    EXPECT_FALSE(t->IsRotating);
    EXPECT_TRUE(t->IsTransparent);
    EXPECT_FALSE(t->IsInvisible);
    EXPECT_FALSE(t->IsStarable);
    EXPECT_TRUE(t->CanRetry);
    EXPECT_TRUE(t->ShowOutputText);
    EXPECT_FALSE(t->AllowAnalysis);
  }
}

TEST(TagCreationTest, EachTypeAddsItsOwnValues) {
  model::TopicWorld world(WorldType::Void);
  world.Topics = model::TopicList{};
  struct Case {
    Type type;
    bool opened;
    bool keepsProportion;
  };
  // Info, the pictures, videos, slides, 3D objects and quizzes start opened, the rest closed. Info
  // is the only type that does not keep its proportions.
  const Case cases[] = {{Type::Door, false, true},    {Type::Info, true, false},    {Type::Image2D, true, true},
                        {Type::Video2D, true, true},  {Type::Slides2D, true, true}, {Type::Object3D, true, true},
                        {Type::QCM, true, true},      {Type::Mic, false, true},     {Type::Audio, false, true},
                        {Type::Text, false, true},    {Type::Marker, false, true},  {Type::Special, false, true}};
  for (const auto& c : cases) {
    auto t = TagCreationHelper::CreateTopicObject(c.type, world);
    SCOPED_TRACE(static_cast<int>(c.type));
    EXPECT_EQ(t->IsOpened, c.opened);
    EXPECT_EQ(t->KeepsProportion, c.keepsProportion);
  }

  // A quiz has to be created as the derived class, or the cast gives null and there are no answers
  // to read.
  auto quiz = std::dynamic_pointer_cast<model::ExerciseTag>(TagCreationHelper::CreateTopicObject(Type::QCM, world));
  ASSERT_TRUE(quiz);
  ASSERT_EQ(quiz->Answers.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    // The answers are numbered from 1, so the one at index 0 has id 1 and the last has id 4.
    EXPECT_EQ(quiz->Answers[i].Id, i + 1);
    EXPECT_FALSE(quiz->Answers[i].Title);
    EXPECT_FALSE(quiz->Answers[i].Value);
  }
  EXPECT_TRUE(std::dynamic_pointer_cast<model::Object3DTag>(TagCreationHelper::CreateTopicObject(Type::Object3D, world)));

  auto mic = TagCreationHelper::CreateTopicObject(Type::Mic, world);
  EXPECT_TRUE(mic->ShowOutputText);
  EXPECT_EQ(mic->MicMode, model::Topic::MicModeEnum::ListenRecognize);
  EXPECT_EQ(mic->RecognizeLang, "fr-FR");

  auto special = TagCreationHelper::CreateTopicObject(Type::Special, world);
  ASSERT_TRUE(special->SpecialAttributs);
  EXPECT_TRUE(special->SpecialAttributs->ShowStars && special->SpecialAttributs->ShowScenes && special->SpecialAttributs->ShowTags);
  EXPECT_EQ(special->SpecialAttributs->Duration, 10000);

  // A door stands for the types without these extras: no special attributes, and a microphone mode
  // that differs from the one a Mic tag is given.
  auto door = TagCreationHelper::CreateTopicObject(Type::Door, world);
  EXPECT_FALSE(door->SpecialAttributs);
  EXPECT_EQ(door->MicMode, model::Topic::MicModeEnum::RecordReplay);
}

// Placement works on transforms, so unlike the other creation tests these need a running engine.
class TagPlacementTest : public testing_support::TestEngine {};

TEST_F(TagPlacementTest, ANewTagGoesTwoAndAHalfMetresAlongTheController) {
  auto* world = engine::SceneObject::Create("world");
  // From (0, 1, 0) looking forward (+z) with the world at the origin: (0, 1, -2.5) in the document.
  auto p = TagCreationHelper::NewTagPosition({0, 1, 0}, {0, 0, 1}, world->transform());
  EXPECT_NEAR(p.X, 0, 1e-5);
  EXPECT_NEAR(p.Y, 1, 1e-5);
  EXPECT_NEAR(p.Z, -2.5, 1e-5);
  // The point is taken in the scene's own space: a world turned a quarter left and moved.
  world->transform().set_position({1, 0, 0});
  world->transform().set_eulerAngles({0, 90, 0});
  p = TagCreationHelper::NewTagPosition({1, 1, 0}, {1, 0, 0}, world->transform());
  EXPECT_NEAR(p.X, 0, 1e-4);
  EXPECT_NEAR(p.Y, 1, 1e-4);
  EXPECT_NEAR(p.Z, -2.5, 1e-4);
}

TEST_F(TagPlacementTest, WithoutAMainControllerThereIsNoPlace) {
  auto* world = engine::SceneObject::Create("world");
  // With no controller the result is empty rather than a default point, so callers have to check
  // it before use.
  EXPECT_FALSE(TagCreationHelper::NewTagPositionFromMainController(world->transform()));
}

TEST(SlidePictureSizeTest, ProportionsAreKeptOrTheTagSizeIsFilled) {
  auto wide = std::make_shared<engine::Texture2D>(200, 100, false);
  auto empty = std::make_shared<engine::Texture2D>(0, 0, false);
  struct Case {
    const char* what;
    const engine::Texture2D* texture;
    bool keeps;
    float w, h, uw, uh;
  };
  // The unscaled size is a fraction of the tag and the scaled one is that fraction times Size. For
  // 200 by 100 with proportions kept, the fractions are 1 and 100/200 = 0.5, which gives 2 x 1 = 2
  // and 3 x 0.5 = 1.5. Filled, empty and missing pictures use 1 and 1, so they take the full 2 by
  // 3.
  const Case cases[] = {
      {"kept", wide.get(), true, 2, 1.5f, 1, 0.5f},
      {"filled", wide.get(), false, 2, 3, 1, 1},
      {"an empty picture", empty.get(), true, 2, 3, 1, 1},
      {"no picture", nullptr, true, 2, 3, 1, 1},
  };
  for (const auto& c : cases) {
    model::Topic t(Type::Slides2D);
    t.Size = model::Point3D{2, 3, 0};
    t.KeepsProportion = c.keeps;
    auto [w, h] = TagHelper::GetSlideShowPictureDimensions(c.texture, t);
    auto [uw, uh] = TagHelper::GetSlideShowPictureUnscaledDimensions(c.texture, t);
    EXPECT_FLOAT_EQ(w, c.w) << c.what;
    EXPECT_FLOAT_EQ(h, c.h) << c.what;
    EXPECT_FLOAT_EQ(uw, c.uw) << c.what;
    EXPECT_FLOAT_EQ(uh, c.uh) << c.what;
    // A picture of 0 by 0 must not reach the division, as 0/0 in floating point is NaN.
    EXPECT_FALSE(std::isnan(w) || std::isnan(h)) << c.what;
  }
}

TEST(EditConfigTest, EachTagTypeOffersItsOwnFields) {
  // The editable fields in the order HasBubble .. Media, one letter each.
  struct Case {
    Type type;
    const char* editable;  // 15 characters: 'x' editable, '-' not
  };
  // Each position stands for the name at the same index in the list below. For QCM the tenth
  // letter is an x, so CanRetry is editable there. Text offers no editable field at all.
  const Case cases[] = {
      {Type::Audio, "xx-----xx-xx---"},   {Type::Door, "xx-----xx------"},     {Type::Image2D, "xx--xx-xx-----x"},
      {Type::Info, "xx--xx-xx--x---"},    {Type::Marker, "xx-----xx--x--x"},   {Type::Mic, "xx----x-x---xx-"},
      {Type::Object3D, "xxxx---xx-----x"}, {Type::QCM, "xx--xx-xxx-x---"},     {Type::Slides2D, "xx--xxxxx--x--x"},
      {Type::Special, "xx-----x-------"}, {Type::Text, "---------------"},     {Type::Video2D, "xx--xxxxx-----x"},
  };
  // This order has to match both the letters above and what Fields() returns; a field added in the
  // middle shifts all three.
  const char* names[] = {"HasBubble",  "IsOpened",  "AnimateOnStart", "IsRotating",   "IsBordered",
                         "IsTransparent", "IsControlsHidden", "IsStarable", "IsInvisible", "CanRetry",
                         "CanRevive",  "AmbientSound", "ShowOutputText", "AllowAnalysis", "Media"};
  for (const auto& c : cases) {
    auto fields = TagConfig::For(c.type)->Fields();
    // Fatal, because the loop indexes the fields, the letters and the names up to 15 without
    // another check.
    ASSERT_EQ(fields.size(), 15u);
    for (size_t i = 0; i < 15; ++i) {
      EXPECT_EQ(fields[i].Name, names[i]);
      EXPECT_EQ(fields[i].IsEditable, c.editable[i] == 'x') << static_cast<int>(c.type) << " " << names[i];
    }
  }
  // A Void scene still has the Media field but does not let it be edited; picture and video scenes
  // do.
  EXPECT_EQ(SceneConfig::For(WorldType::Void)->Media().IsEditable, false);
  EXPECT_EQ(SceneConfig::For(WorldType::Pic360)->Media().IsEditable, true);
  EXPECT_EQ(SceneConfig::For(WorldType::Video360)->Media().IsEditable, true);
  EXPECT_EQ(SceneConfig::For(WorldType::Video360)->Media().Name, "Media");
}
