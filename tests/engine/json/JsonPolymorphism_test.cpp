// Subtypes chosen by a discriminator member or a chooser, written back by
// their dynamic type; inheritance of base members.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/json/Json.h"

namespace {

using engine::json::Json;
using engine::json::JsonException;
namespace js = engine::json;

// Door destinations: abstract, chosen by the enumeration member "Type".
enum class DoorType { Scene, Experience, Url };
// Checks how a pointer to a base class is read into the right subtype and written back from the
// object's dynamic type. A base's table picks the class either by a discriminator member matched
// against cases or by a chooser function that inspects the JSON object. The chosen subtype's table
// then reads the object, pulling in the base members through Inherit. The later tests cover
// fallbacks, subtypes the table does not list, and checks run after an object has been read.
ENGINE_JSON_ENUM(DoorType, Scene, Experience, Url)

struct DoorDestination {
  virtual ~DoorDestination() = default;
  // The value follows from the class, so there is no field to fall out of step with it. It also
  // makes the base abstract, so reading has to end in a listed subtype.
  virtual DoorType Type() const = 0;
  static auto JsonMembers();
};
struct DoorDestinationScene : DoorDestination {
  std::string Scene;
  DoorType Type() const override { return DoorType::Scene; }
  static auto JsonMembers();
};
struct DoorDestinationUrl : DoorDestination {
  std::string Url;
  DoorType Type() const override { return DoorType::Url; }
  static auto JsonMembers();
};
inline auto DoorDestination::JsonMembers() {
  using namespace engine::json;
  // Type is written from the getter and has no setter; on reading it only selects the class. There
  // is no Otherwise, so Experience, a valid DoorType without a case, is an error.
  return members<DoorDestination>(computed("Type", &DoorDestination::Type))
      .Discriminator("Type", Case<DoorDestinationScene>(DoorType::Scene), Case<DoorDestinationUrl>(DoorType::Url));
}
inline auto DoorDestinationScene::JsonMembers() {
  using namespace engine::json;
  // Inherit stands first, so the base's "Type" is written ahead of "Scene".
  return members<DoorDestinationScene>(Inherit<DoorDestination>, field("Scene", &DoorDestinationScene::Scene));
}
inline auto DoorDestinationUrl::JsonMembers() {
  using namespace engine::json;
  return members<DoorDestinationUrl>(Inherit<DoorDestination>, field("Url", &DoorDestinationUrl::Url));
}

// Tags: a concrete base; the class follows the text of "Type" by a chooser.
enum class TopicType { Door, Info, Object3D = 5, QCM = 6 };
// Numbers stand for the enumerator values, not positions: 5 is Object3D although it is third in
// the list.
ENGINE_JSON_ENUM(TopicType, Door, Info, Object3D, QCM)

struct Topic {
  virtual ~Topic() = default;
  std::string Id;
  TopicType Type = TopicType::Door;
  // Null when the member is absent or null, and written as null.
  std::shared_ptr<DoorDestination> ToDestination;
  static auto JsonMembers();
};
struct ExerciseTag : Topic {
  std::vector<std::string> Answers;
  static auto JsonMembers();
};
struct Object3DTag : Topic {
  std::optional<std::string> AnimationConfigurationId;
  static auto JsonMembers();
};
inline auto Topic::JsonMembers() {
  using namespace engine::json;
  // Subtypes lists the classes that may be written besides the base, while Choose picks the one to
  // read. The two must agree: a class the chooser returns but the list lacks could be read and
  // then not written.
  return members<Topic>(field("Id", &Topic::Id, Required), field("Type", &Topic::Type),
                        field("ToDestination", &Topic::ToDestination))
      .Subtypes(subtype<ExerciseTag>, subtype<Object3DTag>)
      .Choose([](const Json& obj) -> Subtype<Topic> {
        // The chooser runs on the raw object before any member is read, so it has to deal with an
        // absent or oddly typed "Type" itself.
        const Json* type = FindMember(obj, "Type");
        // Anything but a string is compared by its JSON text, so the number 6 becomes "6" and an
        // absent member becomes an empty string.
        std::string text = !type ? "" : type->is_string() ? type->get<std::string>() : type->dump();
        if (text == "QCM" || text == "6") return subtype<ExerciseTag>;
        // Only the name selects this class. The number 5 falls through to plain Topic, though its
        // Type field still reads as Object3D.
        if (text == "Object3D") return subtype<Object3DTag>;
        return subtype<Topic>;
      });
}
inline auto ExerciseTag::JsonMembers() {
  using namespace engine::json;
  // Required applies only once the chooser has picked this class; a plain Topic needs no Answers.
  return members<ExerciseTag>(Inherit<Topic>, field("Answers", &ExerciseTag::Answers, Required));
}
inline auto Object3DTag::JsonMembers() {
  using namespace engine::json;
  return members<Object3DTag>(Inherit<Topic>, field("AnimationConfigurationId", &Object3DTag::AnimationConfigurationId));
}

struct World {
  std::vector<std::shared_ptr<Topic>> Topics;
  static auto JsonMembers() { return js::members<World>(js::field("Topics", &World::Topics)); }
};

TEST(JsonPolymorphism, ChooserPicksTheClassOfEachTag) {
  World w = js::Read<World>(
      R"({"Topics":[{"Id":"a","Type":"QCM","Answers":["x"]},{"Id":"b","Type":6,"Answers":[]},)"
      R"({"Id":"c","Type":"Object3D","AnimationConfigurationId":"run"},{"Id":"d","Type":5},)"
      R"({"Id":"e","Type":"info"},{"Id":"f"}]})");
  ASSERT_EQ(w.Topics.size(), 6u);
  ASSERT_TRUE(dynamic_cast<ExerciseTag*>(w.Topics[0].get()));
  EXPECT_EQ(dynamic_cast<ExerciseTag&>(*w.Topics[0]).Answers, std::vector<std::string>{"x"});
  EXPECT_TRUE(dynamic_cast<ExerciseTag*>(w.Topics[1].get()));
  ASSERT_TRUE(dynamic_cast<Object3DTag*>(w.Topics[2].get()));
  EXPECT_EQ(dynamic_cast<Object3DTag&>(*w.Topics[2]).AnimationConfigurationId, "run");
  // These three fall back to the base: the number 5, the name "info" and no type at all.
  for (int i : {3, 4, 5}) EXPECT_EQ(typeid(*w.Topics[i]), typeid(Topic)) << i;
  // The class and the Type field are decided separately, by the chooser's exact text and by the
  // enumeration reader, which also takes numbers and "info" in lower case.
  EXPECT_EQ(w.Topics[3]->Type, TopicType::Object3D);
  EXPECT_EQ(w.Topics[4]->Type, TopicType::Info);
}

TEST(JsonPolymorphism, ListsAreWrittenByDynamicTypeAndReadBackAlike) {
  World w;
  auto q = std::make_shared<ExerciseTag>();
  q->Id = "q";
  q->Type = TopicType::QCM;
  q->Answers = {"yes", "no"};
  auto o = std::make_shared<Object3DTag>();
  o->Id = "o";
  o->Type = TopicType::Object3D;
  auto d = std::make_shared<Topic>();
  d->Id = "d";
  auto dest = std::make_shared<DoorDestinationUrl>();
  dest->Url = "https://example.org";
  d->ToDestination = dest;
  // The null entry must keep its place in the list as a JSON null.
  w.Topics = {q, o, d, nullptr};
  // The elements are typed as Topic pointers, so Answers and AnimationConfigurationId appear only
  // if the writer looks at each object's dynamic type.
  const std::string text = js::Write(w);
  EXPECT_EQ(text,
            R"({"Topics":[{"Id":"q","Type":"QCM","ToDestination":null,"Answers":["yes","no"]},)"
            R"({"Id":"o","Type":"Object3D","ToDestination":null,"AnimationConfigurationId":null},)"
            R"({"Id":"d","Type":"Door","ToDestination":{"Type":"Url","Url":"https://example.org"}},null]})");
  World back = js::Read<World>(text);
  EXPECT_TRUE(dynamic_cast<ExerciseTag*>(back.Topics[0].get()));
  EXPECT_TRUE(dynamic_cast<Object3DTag*>(back.Topics[1].get()));
  EXPECT_TRUE(dynamic_cast<DoorDestinationUrl*>(back.Topics[2]->ToDestination.get()));
  EXPECT_EQ(back.Topics[3], nullptr);
  EXPECT_EQ(js::Write(back), text);
  // A reference to a subtype writes the subtype too.
  EXPECT_EQ(js::ToJson<Topic>(*q)["Answers"], Json::array({"yes", "no"}));
}

TEST(JsonPolymorphism, DiscriminatorReadsEnumNamesAndNumbers) {
  struct Case {
    const char* json;
    // A reference, because type_info cannot be copied; typeid results live until the program ends.
    const std::type_info& type;
  };
  // The discriminator is matched as a DoorType value, so a name in any case, a number and a number
  // in a string all work. It need not be the first member either: the fourth case has it after
  // Url.
  const Case cases[] = {
      {R"({"Type":"Scene","Scene":"w2"})", typeid(DoorDestinationScene)},
      {R"({"type":"scene","Scene":"w2"})", typeid(DoorDestinationScene)},
      {R"({"Type":0,"Scene":"w2"})", typeid(DoorDestinationScene)},
      {R"({"Url":"u","Type":2})", typeid(DoorDestinationUrl)},
      {R"({"Type":"2","Url":"u"})", typeid(DoorDestinationUrl)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto p = js::Read<std::shared_ptr<DoorDestination>>(c.json);
    ASSERT_TRUE(p);
    EXPECT_EQ(typeid(*p), c.type);
  }
}

TEST(JsonPolymorphism, DiscriminatorFailuresNameTheMember) {
  struct Case {
    const char* json;
    const char* message;
  };
  // A null discriminator counts as missing. "Experience" is a DoorType without a case, while
  // "Door" is no DoorType at all, and the messages keep the two apart. In the last case the tag
  // itself is the root, so Answers has no prefix.
  const Case cases[] = {
      {R"({"Id":"t","ToDestination":{"Scene":"x"}})", "ToDestination.Type: Required property 'Type' not found"},
      {R"({"Id":"t","ToDestination":{"Type":null}})", "ToDestination.Type: Required property 'Type' not found"},
      {R"({"Id":"t","ToDestination":{"Type":"Experience"}})", "ToDestination.Type: \"Experience\" names no subtype"},
      {R"({"Id":"t","ToDestination":{"Type":7}})", "ToDestination.Type: 7 names no subtype"},
      {R"({"Id":"t","ToDestination":{"Type":"Door"}})", "ToDestination.Type: 'Door' is not a value of DoorType"},
      {R"({"Id":"t","ToDestination":{"Type":true}})",
       "ToDestination.Type: expected DoorType name or number, got boolean"},
      {R"({"Id":"t","ToDestination":"Scene"})", "ToDestination: expected object, got string"},
      {R"({"Id":"t","Type":"QCM"})", "Answers: Required property 'Answers' not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      js::Read<std::shared_ptr<Topic>>(c.json);
      ADD_FAILURE() << "no error";
    } catch (const JsonException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// Resources: a string discriminator with a fallback class.
struct Resource {
  virtual ~Resource() = default;
  // Both the discriminator and an ordinary member, so its text is kept in the object and written
  // back.
  std::optional<std::string> type;
  std::string Name;
  static auto JsonMembers();
};
struct Object3DResource : Resource {
  std::vector<std::string> AnimationClips;
  static auto JsonMembers();
};
inline auto Resource::JsonMembers() {
  using namespace engine::json;
  // Otherwise takes every value that matches no case, including an absent or null one, so an
  // unknown type still loads as a Resource.
  return members<Resource>(field("type", &Resource::type), field("Name", &Resource::Name))
      .Discriminator("type", Case<Object3DResource>("Object3D"), Otherwise<Resource>);
}
inline auto Object3DResource::JsonMembers() {
  using namespace engine::json;
  // Name and type come from the base table; only the clips are added here.
  return members<Object3DResource>(Inherit<Resource>, field("AnimationClips", &Object3DResource::AnimationClips));
}

TEST(JsonPolymorphism, StringDiscriminatorFallsBackToTheBase) {
  using List = std::vector<std::shared_ptr<Resource>>;
  // All four elements load: one matches its case, and the others differ in letter case, lack the
  // member or hold null.
  List list = js::Read<List>(
      R"([{"type":"Object3D","AnimationClips":["a"]},{"type":"object3d"},{"Name":"n"},{"type":null}])");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(typeid(*list[0]), typeid(Object3DResource));
  EXPECT_EQ(typeid(*list[1]), typeid(Resource));  // the string compares exactly
  EXPECT_EQ(typeid(*list[2]), typeid(Resource));
  EXPECT_EQ(typeid(*list[3]), typeid(Resource));
  // A value of the wrong kind falls back too, then fails on the member itself.
  try {
    // The number 5 selects Resource through the fallback, and only then does reading the string
    // member "type" fail, at index 1 of the list.
    js::Read<List>(R"([{"Name":"x"},{"type":5}])");
    FAIL() << "no error";
  } catch (const JsonException& e) {
    EXPECT_STREQ(e.what(), "[1].type: expected string, got integer");
  }
}

// Tag styles: the class follows the presence of a member.
struct TagStyle {
  virtual ~TagStyle() = default;
  std::optional<std::string> Caption;
  static auto JsonMembers();
};
struct PanelTagStyle : TagStyle {
  // Free-form, so whatever the panel holds is kept as it was read.
  Json Panel;
  static auto JsonMembers();
};
inline auto TagStyle::JsonMembers() {
  using namespace engine::json;
  return members<TagStyle>(field("Caption", &TagStyle::Caption))
      .Subtypes(subtype<PanelTagStyle>)
      .Choose([](const Json& obj) -> Subtype<TagStyle> {
        // One branch is converted explicitly to give the conditional a common type. Only the
        // presence of "Panel" counts, not its content.
        return FindMember(obj, "Panel") ? Subtype<TagStyle>(subtype<PanelTagStyle>) : subtype<TagStyle>;
      });
}
inline auto PanelTagStyle::JsonMembers() {
  using namespace engine::json;
  return members<PanelTagStyle>(Inherit<TagStyle>, field("Panel", &PanelTagStyle::Panel));
}

TEST(JsonPolymorphism, ChooserByPresenceOfAMember) {
  // The same selection works for unique_ptr, where the pointer must be able to hold the subtype.
  auto panel = js::Read<std::unique_ptr<TagStyle>>(R"({"Caption":"c","Panel":{"Title":{}}})");
  ASSERT_EQ(typeid(*panel), typeid(PanelTagStyle));
  EXPECT_EQ(static_cast<PanelTagStyle&>(*panel).Panel, Json::parse(R"({"Title":{}})"));
  auto plain = js::Read<std::unique_ptr<TagStyle>>(R"({"Caption":"c"})");
  EXPECT_EQ(typeid(*plain), typeid(TagStyle));
  // The static type is TagStyle, so Panel in the output comes from the dynamic type.
  EXPECT_EQ(js::Write(panel), R"({"Caption":"c","Panel":{"Title":{}}})");
}

// Inherits TagStyle's table but is not in its Subtypes, so writing it as a plain TagStyle would
// silently lose its class.
struct Unlisted : TagStyle {};

TEST(JsonPolymorphism, WritingAnUnlistedSubtypeFails) {
  std::shared_ptr<TagStyle> s = std::make_shared<Unlisted>();
  try {
    js::Write(s);
    FAIL() << "no error";
  } catch (const JsonException& e) {
    // Looks only for the class name, leaving the rest of the wording free.
    EXPECT_NE(std::string(e.what()).find("Unlisted"), std::string::npos) << e.what();
  }
}

// Patch targets: a constructor check run after reading, with members that
// are free-form values.
enum class TargetType { Experience, World, Topic };
ENGINE_JSON_ENUM(TargetType, Experience, World, Topic)

struct Target {
  TargetType Type = TargetType::Experience;
  std::optional<std::string> WorldId;
  static auto JsonMembers() {
    using namespace engine::json;
    // AfterRead runs once the members are in place, which lets it compare two of them: type
    // "World" without a worldId is refused, while Experience needs none. The hook throws a
    // standard exception, and the reader turns it into a JsonException at the object's path.
    return members<Target>(field("type", &Target::Type, Required), field("worldId", &Target::WorldId))
        .AfterRead([](Target& t) {
          if (t.Type != TargetType::Experience && !t.WorldId)
            throw std::invalid_argument("target of type world or topic does not have a world Id.");
        });
  }
};
struct Operation {
  Target target;
  Json NewValue;
  static auto JsonMembers() {
    using namespace engine::json;
    // RequiredNullable separates an explicit null, which is a real new value, from a member left
    // out, which is an error.
    return members<Operation>(field("target", &Operation::target, Required),
                              field("newValue", &Operation::NewValue, RequiredNullable));
  }
};

TEST(JsonPolymorphism, AfterReadChecksRefuseTheObjectAtItsPath) {
  try {
    js::Read<Operation>(R"({"target":{"type":"World"},"newValue":1})");
    FAIL() << "no error";
  } catch (const JsonException& e) {
    // The path stops at "target" because the check concerns the whole object and not one of its
    // members.
    EXPECT_STREQ(e.what(), "target: target of type world or topic does not have a world Id.");
  }
  Operation op = js::Read<Operation>(R"({"target":{"type":"Topic","worldId":"w"},"newValue":{"a":[1,null]}})");
  EXPECT_EQ(op.NewValue, Json::parse(R"({"a":[1,null]})"));
  EXPECT_EQ(js::Write(op), R"({"target":{"type":"Topic","worldId":"w"},"newValue":{"a":[1,null]}})");
  // The number 0 is Experience, so no worldId is needed, and the null newValue is accepted because
  // it is present.
  Operation nulled = js::Read<Operation>(R"({"target":{"type":0},"newValue":null})");
  EXPECT_TRUE(nulled.NewValue.is_null());
  EXPECT_THROW(js::Read<Operation>(R"({"target":{"type":0}})"), JsonException);
}

}  // namespace
