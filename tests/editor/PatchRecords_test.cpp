// The editor's patch records as the server receives them, the push errors' messages and the
// display simplification of every tag type.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "editor/EditHelper.h"
#include "editor/PatchException.h"
#include "editor/PatchHelper.h"
#include "model/DocumentJson.h"

namespace {

using model::Target;
using TT = Target::TargetTypeEnum;
using Type = model::Topic::TopicTypeEnum;

// An absent value, whether an empty optional or a null pointer, becomes JSON null, while false
// remains a real value. That difference lets a record tell "not set" from "switched off".
TEST(PatchRecords, ValuesBecomeJsonAsTheServerReadsThem) {
  using editor::PatchHelper::ToJToken;
  EXPECT_TRUE(ToJToken(std::optional<bool>()).is_null());
  EXPECT_EQ(ToJToken(std::optional<bool>(true)), nlohmann::ordered_json(true));
  EXPECT_EQ(ToJToken(false), nlohmann::ordered_json(false));
  EXPECT_EQ(ToJToken(std::string("sky")), nlohmann::ordered_json("sky"));
  EXPECT_TRUE(ToJToken(std::optional<std::string>()).is_null());
  // A point travels as one string of comma-separated numbers, not as an object, and whole numbers
  // carry no decimals: 1, 2.5 and -3 give "1,2.5,-3".
  EXPECT_EQ(ToJToken(model::Point3D(1, 2.5, -3)), nlohmann::ordered_json("1,2.5,-3"));
  auto world = std::make_shared<model::TopicWorld>(model::TopicWorld::WorldTypeEnum::Void);
  world->Id = "w1";
  // A whole scene becomes an object, with its type written as the enumerator's name and not its
  // number.
  const auto j = ToJToken(world);
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j["Id"], "w1");
  EXPECT_EQ(j["Type"], "Void");
  EXPECT_TRUE(ToJToken(std::shared_ptr<model::TopicWorld>()).is_null());
}

TEST(PatchRecords, PushErrorsNameTheStatus) {
  struct Case {
    int status;
    const char* message;
  };
  // A status with a known name is reported by that name. 499 has none here, so the number itself
  // goes into the message.
  for (const Case& c : {Case{400, "Received BadRequest."}, Case{409, "Received Conflict."},
                        Case{500, "Received InternalServerError."}, Case{499, "Received 499."}}) {
    editor::PatchException e(c.status);
    EXPECT_STREQ(e.what(), c.message);
    EXPECT_EQ(e.StatusCode, c.status);
  }
  editor::ConflictException conflict;
  EXPECT_EQ(conflict.StatusCode, 409);
  // Read through the base type, as a handler for any push error would see it; the conflict keeps
  // its status and message there.
  const editor::PatchException& asPatch = conflict;
  EXPECT_STREQ(asPatch.what(), "Received Conflict.");
}

TEST(PatchRecords, AnEmptyRequestStillCarriesItsListAndAnExperienceTargetHasNullIds) {
  // Parsed before comparing, so neither spacing nor the order of the keys matters. The list has to
  // be present even when there is nothing in it.
  auto empty = nlohmann::json::parse(editor::EditHelper::PatchRequestText({}, "exp-1"));
  EXPECT_EQ(empty, nlohmann::json::parse(R"({"patchOperations":[],"experienceId":"exp-1"})"));
  auto one = nlohmann::json::parse(editor::EditHelper::PatchRequestText(
      {editor::PatchHelper::CreateReplacePatchOperation(Target(TT::Experience, std::nullopt, std::nullopt), "Title",
                                                        std::string("New"), std::optional<std::string>())},
      "exp-1"));
  const auto& target = one["patchOperations"][0]["target"];
  EXPECT_EQ(target["type"], "Experience");
  // Presence is checked before the values are read: target is const, and reading a missing key of
  // a const JSON object is undefined. The ids must be written as null, not left out.
  ASSERT_TRUE(target.contains("worldId") && target.contains("topicId"));
  EXPECT_TRUE(target["worldId"].is_null());
  EXPECT_TRUE(target["topicId"].is_null());
  EXPECT_TRUE(one["patchOperations"][0]["currentValue"].is_null());
}

// Every tag type's display copy: visible, static, grabbable; the bubble and opening rules by type.
TEST(EditorSimplification, EveryTagTypeIsShownStillAndGrabbable) {
  // Media and kind have defaults so that only the rows they decide, Object3D and Special, need to
  // name them.
  struct Case {
    Type type;
    bool hasBubble, isOpened;  // before
    bool wantBubble, wantOpened;
    std::optional<std::string> media = std::nullopt;
    model::Topic::KindEnum kind = model::Topic::KindEnum::Timer;
  };
  // Door, Mic, Audio and Marker keep the bubble they had and are closed. The other types get a
  // bubble and keep their opened state, with two exceptions: an Object3D stays open only with a
  // non-empty Media, and a Special of kind Timer is closed where one of kind Score stays open.
  const std::vector<Case> cases = {
      {Type::Door, false, true, false, false},   {Type::Mic, true, true, true, false},
      {Type::Audio, false, true, false, false},  {Type::Marker, true, true, true, false},
      {Type::Info, false, true, true, true},     {Type::Image2D, false, false, true, false},
      {Type::Video2D, false, true, true, true},  {Type::Slides2D, false, true, true, true},
      {Type::QCM, false, true, true, true},      {Type::Text, false, false, true, false},
      {Type::Object3D, false, true, true, false},
      {Type::Object3D, false, true, true, true, std::string("model")},
      {Type::Object3D, false, true, true, false, std::string("")},
      {Type::Special, false, true, true, false, std::nullopt, model::Topic::KindEnum::Timer},
      {Type::Special, false, true, true, true, std::nullopt, model::Topic::KindEnum::Score},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    model::Topic t(c.type);
    t.HasBubble = c.hasBubble;
    t.IsOpened = c.isOpened;
    t.Media = c.media;
    t.Kind = c.kind;
    // Everything below starts from a value the simplification has to change, so a field it skipped
    // would show. The single null rule only makes the list non-empty; clearing must not
    // dereference it.
    t.AppearsAt = 3000;
    t.DiesAt = 9000;
    t.DependsOn = model::StringSet{"a"};
    t.DiesAfter = model::StringSet{"b"};
    t.Rules = std::vector<std::shared_ptr<model::Rule>>{nullptr};
    t.IsStarable = true;
    t.IsInvisible = true;
    t.ToWorld = "w";
    t.ToUrl = "https://x";
    t.ToDestination = std::make_shared<model::DoorDestinationScene>();
    t.InteractionType = model::Topic::Interaction3DObjectEnum::Grab;
    editor::EditHelper::InitializeVisualTopicData(t);
    EXPECT_EQ(t.HasBubble, c.wantBubble);
    EXPECT_EQ(t.IsOpened, c.wantOpened);
    EXPECT_EQ(t.AppearsAt, 0);
    EXPECT_EQ(t.DiesAt, 0);
    EXPECT_EQ(t.InteractionType, model::Topic::Interaction3DObjectEnum::Move);
    // The lists must exist and be empty, which is not the same as absent. The check is fatal
    // because the next lines dereference them.
    ASSERT_TRUE(t.DependsOn && t.DiesAfter && t.Rules);
    EXPECT_TRUE(t.DependsOn->empty());
    EXPECT_TRUE(t.DiesAfter->empty());
    EXPECT_TRUE(t.Rules->empty());
    EXPECT_FALSE(t.IsStarable);
    EXPECT_FALSE(t.IsInvisible);
    EXPECT_FALSE(t.ToWorld || t.ToUrl || t.ToDestination);
  }
}

TEST(EditorSimplification, AWorldLosesItsSoundAndItsVideoVolume) {
  model::TopicWorld w(model::TopicWorld::WorldTypeEnum::Video360);
  w.Sound = "rain";
  w.VideoVolume = 0.8f;
  auto tag = std::make_shared<model::Topic>(Type::Info);
  tag->AppearsAt = 500;
  w.Topics = model::TopicList{tag};
  // One call covers the scene and its tags: the tag is shared with the list, so its time drops
  // from 500 to 0 and can be read through the local pointer.
  editor::EditHelper::InitializeVisualWorldData(w);
  EXPECT_FALSE(w.Sound);
  EXPECT_EQ(w.VideoVolume, 0.0f);
  EXPECT_EQ(tag->AppearsAt, 0);
}

}  // namespace
