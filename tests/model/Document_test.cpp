// The experience document and its JSON form: round trips of the fixtures,
// required members, enumerations, subtypes, manifest index, special forms.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "Fixtures.h"
#include "model/DocumentJson.h"
#include "model/ResourceHelper.h"

namespace {

namespace js = engine::json;
using js::Json;
using model::ExperienceEssentials;
using model_test::DocumentWith;
using model_test::DocumentWithTags;
using model_test::ReadDocument;
using model_test::ReadFixture;

// Every member a class writes whatever its values: those of a new object
// (members left out when null excluded).
void ExpectMembersOf(const Json& object, const Json& blank, const std::string& where) {
  // A failed ASSERT leaves only this helper, not the test that called it, so the walk through the
  // document goes on and can report further objects.
  ASSERT_TRUE(object.is_object()) << where;
  // Only the presence of a name is checked. A member with a wrong value passes here, and so does
  // an additional member that the blank object lacks.
  for (const auto& [name, value] : blank.items()) EXPECT_TRUE(object.contains(name)) << where << " lacks " << name;
}

// Every object of the written document carries every member of its class.
void ExpectCompleteDocument(const Json& doc) {
  // The blank root is built without a user list. As userList is left out when null, the blank does
  // not carry it, and documents with and without users both pass the check of the root.
  const ExperienceEssentials blankRoot(std::make_shared<model::Experience>(),
                                       std::make_shared<model::ResourceManifest>(), std::nullopt);
  ExpectMembersOf(doc, js::ToJson(blankRoot), "root");
  ExpectMembersOf(doc["experience"], js::ToJson(model::Experience()), "experience");
  // The blanks are written once, before the loops, and serve as yardsticks for the objects below.
  // A rule of a special class is therefore held only to the members of DefaultRule, and an action
  // that is not an animation only to those of ActionRuleUnknown.
  const Json world = js::ToJson(model::TopicWorld()), topic = js::ToJson(model::Topic()),
             quiz = js::ToJson(model::ExerciseTag()), object = js::ToJson(model::Object3DTag()),
             rule = js::ToJson(model::DefaultRule()), basic = js::ToJson(model::ActionRuleUnknown()),
             animation = js::ToJson(model::AnimationActionRule()), resource = js::ToJson(model::Resource());
  for (const auto& w : doc["experience"]["Worlds"]) {
    ExpectMembersOf(w, world, w["Id"].get<std::string>());
    // A null list is a valid written value with nothing inside to compare. Whether the member
    // itself is there was settled by the check of the world just above; the same holds for Rules
    // and Actions further down.
    if (w["Topics"].is_null()) continue;
    for (const auto& tag : w["Topics"]) {
      const auto id = tag["Id"].get<std::string>();
      // Comparing with names is enough here because the writer puts enumerations out by name: a
      // tag read with Type 5 arrives as "Object3D". A type other than the two special ones is
      // measured as a plain Topic.
      ExpectMembersOf(tag, tag["Type"] == "QCM" ? quiz : tag["Type"] == "Object3D" ? object : topic, id);
      if (tag["Rules"].is_null()) continue;
      for (const auto& r : tag["Rules"]) {
        ExpectMembersOf(r, rule, id + " rule");
        if (r["Actions"].is_null()) continue;
        for (const auto& a : r["Actions"])
          ExpectMembersOf(a, a["ActionRuleType"] == "AnimationActionRule" ? animation : basic, id + " action");
      }
    }
  }
  // The groups are taken by whatever name they were written under, so one whose name is not a
  // resource type is checked too. A group may be null, as "Gesture" is in kManifest below.
  for (const auto& [group, list] : doc["resourceManifest"]["resources"].items()) {
    if (list.is_null()) continue;
    for (const auto& r : list) ExpectMembersOf(r, resource, group);
  }
}

// The parameter is the name of a fixture file, which the test body passes to ReadFixture.
class DocumentRoundTrip : public testing::TestWithParam<const char*> {};

// The two written texts are compared, not the fixture with the first of them, since reading may
// normalise: white space goes, numbers of enumerations become names and defaults are filled in.
// What must hold is that a text once written reads and writes back unchanged.
TEST_P(DocumentRoundTrip, ReadWriteReadGivesTheSameCompactCompleteDocument) {
  const auto first = ReadDocument(ReadFixture(GetParam()));
  const std::string written = js::Write(first);
  const auto second = ReadDocument(written);
  EXPECT_EQ(js::Write(second), written);
  // Compact: exactly the library's dump without white space.
  EXPECT_EQ(js::Dump(js::Parse(written)), written);
  // JSON escapes a line break inside a string, so a raw one could only come from layout between
  // the members.
  EXPECT_EQ(written.find("\n"), std::string::npos);
  ExpectCompleteDocument(js::Parse(written));
}

// A new fixture joins the round trip by adding its file name here. It then also has to satisfy
// ExpectCompleteDocument.
INSTANTIATE_TEST_SUITE_P(Fixtures, DocumentRoundTrip,
                         testing::Values("minimal.json", "doors-panels-quiz.json", "objects-speech-scores.json"));

TEST(Document, FixturesReadIntoTheirClasses) {
  const auto tour = ReadDocument(ReadFixture("doors-panels-quiz.json"));
  const auto& hall = *tour.Experience->Worlds->at(0);
  // The tags are addressed by their position in the fixture, so inserting or reordering tags in
  // doors-panels-quiz.json means changing the indexes below. The references stay valid only while
  // tour is alive.
  const auto& tags = *hall.Topics;
  EXPECT_EQ(hall.Rotation, model::Point3D(0, 90.5, -3));
  EXPECT_NE(dynamic_cast<model::DoorDestinationScene*>(tags[0]->ToDestination.get()), nullptr);
  auto* other = dynamic_cast<model::DoorDestinationExperience*>(tags[1]->ToDestination.get());
  // This has to be an ASSERT: the next line goes through the pointer, and after a failed EXPECT
  // the test would carry on and dereference null.
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->Language, "en");
  EXPECT_NE(dynamic_cast<model::DoorDestinationUrl*>(tags[2]->ToDestination.get()), nullptr);
  EXPECT_NE(dynamic_cast<model::PanelTagStyle*>(tags[4]->Style.get()), nullptr);
  // typeid asks for exactly TagStyle. A dynamic_cast to the base class would succeed for a
  // PanelTagStyle as well and so could not tell the two apart.
  EXPECT_EQ(typeid(*tags[0]->Style), typeid(model::TagStyle));
  auto* quiz = dynamic_cast<model::ExerciseTag*>(tags[8].get());
  ASSERT_NE(quiz, nullptr);
  EXPECT_EQ(quiz->Answers.size(), 3u);
  EXPECT_EQ(quiz->Answers[0].ToWorld, "lab");
  EXPECT_EQ(tags[5]->Size, model::Point3D(1.5, 0.75, 0));
  EXPECT_TRUE(tags[6]->DiesAfter->contains("info"));
  EXPECT_EQ(tour.Experience->Timestamp.ToUnixSeconds(), 1600000000);

  const auto workshop = ReadDocument(ReadFixture("objects-speech-scores.json"));
  const auto& bench = *workshop.Experience->Worlds->at(0)->Topics;
  auto* engineTag = dynamic_cast<model::Object3DTag*>(bench[0].get());
  ASSERT_NE(engineTag, nullptr);
  EXPECT_EQ(engineTag->AnimationConfigurationId, "spin");
  auto* crate = dynamic_cast<model::Object3DTag*>(bench[1].get());
  ASSERT_NE(crate, nullptr) << "a tag typed 5 is a 3D object tag";
  // The id belongs to Object3DTag, so it survives only if the number 5 selects that class as the
  // name "Object3D" does.
  EXPECT_EQ(crate->AnimationConfigurationId, "dropped-when-read-as-number");
  const auto& micRules = *bench[2]->Rules;
  auto* keywords = dynamic_cast<model::RuleMatchKeyWords*>(micRules[0].get());
  ASSERT_NE(keywords, nullptr);
  EXPECT_EQ(keywords->KeyWords.Words, std::vector<std::string>({"rouge", "vert"})) << "Data wins over KeyWords";
  EXPECT_EQ(keywords->KeyWords.MinimalScore, 1);
  EXPECT_TRUE(keywords->IsLive());
  EXPECT_NE(dynamic_cast<model::RuleMatchSentence*>(micRules[1].get()), nullptr);
  // These rules must be exactly DefaultRule, hence typeid again: a cast to it would also accept a
  // class derived from it. The expectations after the loop show that the type text is kept as it
  // was read, and is empty when there is none.
  for (int i : {2, 3, 4, 5}) EXPECT_EQ(typeid(*micRules[i]), typeid(model::DefaultRule)) << i;
  EXPECT_EQ(micRules[2]->Type(), "OR");
  EXPECT_FALSE(micRules[5]->Type());
  auto* similarity = dynamic_cast<model::RuleGestureSimilarity*>(engineTag->Rules->at(0).get());
  ASSERT_NE(similarity, nullptr);
  EXPECT_EQ(similarity->Settings().Name, "circle-model");
  // 0.8 has no exact binary form, so the comparison allows the few units of rounding that gtest
  // grants to floats.
  EXPECT_FLOAT_EQ(similarity->Settings().Treshold, 0.8f);
  EXPECT_TRUE(similarity->ShouldDrawGesture);
  EXPECT_FALSE(similarity->Settings().UseRotation);
  auto* record = dynamic_cast<model::RuleGestureRecord*>(engineTag->Rules->at(1).get());
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->ModelName(), "circle-model");
  EXPECT_EQ(workshop.UserList->at(1).Id, "u2");
}

// Two members decide the class of an action. "ActionRuleType" separates animations from basic
// actions, and for a basic one "Type" picks the kind. A kind that is not known becomes
// ActionRuleUnknown and does not fail the read.
TEST(Document, ActionsReadIntoTheirKinds) {
  const auto workshop = ReadDocument(ReadFixture("objects-speech-scores.json"));
  const auto& bench = *workshop.Experience->Worlds->at(0)->Topics;
  const auto& micRules = *bench[2]->Rules;
  EXPECT_NE(std::dynamic_pointer_cast<model::AnimationActionRule>(bench[0]->Rules->at(0)->Actions->at(0)), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<model::ActionRuleRestartExperience>(bench[0]->Rules->at(1)->Actions->at(0)),
            nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<model::ActionRuleUnblockRule>(micRules[0]->Actions->at(0)), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<model::ActionRuleChangeWorld>(micRules[1]->Actions->at(0)), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<model::ActionRuleUnknown>(micRules[1]->Actions->at(1)), nullptr);
  // An unrecognised "ActionRuleType" is a basic action, chosen by "Type".
  EXPECT_NE(std::dynamic_pointer_cast<model::ActionRuleKillTopic>(micRules[4]->Actions->at(0)), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<model::ActionRuleUnknown>(micRules[5]->Actions->at(0)), nullptr);

  // Writing normalises what reading tolerated: the unknown kind comes out as "Unknown", and an
  // action whose "ActionRuleType" was not recognised comes out as a BasicActionRule that keeps its
  // own "Type".
  const Json written = js::ToJson(workshop);
  const auto& rules = written["experience"]["Worlds"][0]["Topics"][2]["Rules"];
  EXPECT_EQ(rules[1]["Actions"][1]["Type"], "Unknown");
  EXPECT_EQ(rules[1]["Actions"][1]["ActionRuleType"], "BasicActionRule");
  EXPECT_EQ(rules[4]["Actions"][0]["ActionRuleType"], "BasicActionRule");
  EXPECT_EQ(rules[4]["Actions"][0]["Type"], "KillTopic");
  EXPECT_EQ(rules[0]["IsLive"], true);
  EXPECT_EQ(rules[0]["KeyWords"], Json::parse(R"({"Words":["rouge","vert"],"MinimalScore":1})"));
  const auto& animation = written["experience"]["Worlds"][0]["Topics"][0]["Rules"][0]["Actions"][0];
  // The whole object is compared, which also shows that an animation action is written without the
  // "Type" member that basic actions have.
  EXPECT_EQ(animation, Json::parse(R"({"ActionRuleType":"AnimationActionRule","Name":"spin it",)"
                                   R"("Targeted3DTagId":"engine","AnimationConfigurationId":"spin"})"));
}

// The message starts with the path from the root to the member, with list positions counted from
// zero: when the second world lacks its id, the text begins with "experience.Worlds[1].Id". A
// missing member and a null one get different messages.
TEST(Document, RequiredMembersFailTheReadNamingTheMember) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The start of a resource that the cases below complete and close. They show that Hash may be
  // null but must be present: with "Hash":null the read gets as far as SizeInBytes or
  // DurationInMs, while without Hash it fails on Hash itself.
  const std::string res = R"({"Pic2D":[{"Name":"a",)";
  // A bad destination type fails in two ways. The name "Portal" is refused as a value of DoorType,
  // while the number 7 is refused because no subtype belongs to it. An incomplete point string
  // such as "1,2" also fails the read, although an incomplete point object only reads as null.
  const Case cases[] = {
      {R"({"resourceManifest":{"resources":{}}})", "experience: Required property 'experience' not found"},
      {R"({"experience":{}})", "resourceManifest: Required property 'resourceManifest' not found"},
      {R"({"experience":null,"resourceManifest":{"resources":{}}})",
       "experience: Required property 'experience' expects a non-null value"},
      {R"({"experience":{},"resourceManifest":{}})",
       "resourceManifest.resources: Required property 'resources' not found"},
      {DocumentWithTags(R"([{"Id":"q","Type":"QCM"}])"),
       "experience.Worlds[0].Topics[0].Answers: Required property 'Answers' not found"},
      {DocumentWithTags(R"([{"Id":"q","Type":6,"Answers":null}])"),
       "experience.Worlds[0].Topics[0].Answers: Required property 'Answers' expects a non-null value"},
      {DocumentWithTags(R"([{"Id":"d","ToDestination":{"Scene":"w"}}])"),
       "experience.Worlds[0].Topics[0].ToDestination.Type: Required property 'Type' not found"},
      {DocumentWithTags(R"([{"Id":"d","ToDestination":{"Type":"Portal"}}])"),
       "experience.Worlds[0].Topics[0].ToDestination.Type: 'Portal' is not a value of DoorType"},
      {DocumentWithTags(R"([{"Id":"d","ToDestination":{"Type":7}}])"),
       "experience.Worlds[0].Topics[0].ToDestination.Type: 7 names no subtype"},
      {DocumentWith(R"({"Worlds":[{"Id":"a"},{"Name":"b"}]})"),
       "experience.Worlds[1].Id: Required property 'Id' not found"},
      {DocumentWithTags(R"([{"Type":"Door"}])"), "experience.Worlds[0].Topics[0].Id: Required property 'Id' not found"},
      {DocumentWith("{}", res + R"("Hash":null,"DurationInMs":0}]})"),
       "resourceManifest.resources.Pic2D[0].SizeInBytes: Required property 'SizeInBytes' not found"},
      {DocumentWith("{}", res + R"("Hash":null,"SizeInBytes":1,"DurationInMs":null}]})"),
       "resourceManifest.resources.Pic2D[0].DurationInMs: Required property 'DurationInMs' expects a non-null value"},
      {DocumentWith("{}", res + R"("SizeInBytes":1,"DurationInMs":0}]})"),
       "resourceManifest.resources.Pic2D[0].Hash: Required property 'Hash' not found"},
      {DocumentWith("{}", R"({"Object3D":[{"type":"Object3D","Name":"m","Hash":null,"SizeInBytes":1,)"
                          R"("DurationInMs":0,"AnimationConfigurations":[{"Id":"i","Name":"n","Loop":0,)"
                          R"("Repetitions":1,"DurationMs":1}]}]})"),
       "resourceManifest.resources.Object3D[0].AnimationConfigurations[0].Clip: Required property 'Clip' not found"},
      {DocumentWith(R"({"_ts":"1600000000"})"), "experience._ts: expected integer Unix time stamp, got string"},
      {DocumentWith(R"({"_ts":null})"), "experience._ts: expected integer Unix time stamp, got null"},
      {DocumentWith(R"({"Worlds":[{"Id":"w","Rotation":"1,2"}]})"),
       "experience.Worlds[0].Rotation: '1,2' is not a point \"x,y,z\""},
      {DocumentWithTags(R"([{"Id":"t","Rules":[null]}])"),
       "experience.Worlds[0].Topics[0].Rules[0]: expected rule object, got null"},
      {DocumentWithTags(R"([{"Id":"t","Rules":[{"Type":"GestureSimilarity"}]}])"),
       "experience.Worlds[0].Topics[0].Rules[0]: a GestureSimilarity rule needs its settings in \"Data\""},
      {DocumentWith(R"({"HideFloor":"yes"})"), "experience.HideFloor: expected boolean, got string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ReadDocument(c.text);
      // Reached only when nothing was thrown; without it, a case that reads without error would
      // pass unnoticed.
      ADD_FAILURE() << "read without error";
    } catch (const js::JsonException& e) {
      // The full text is compared, so rewording a message or changing how a path is built needs
      // the same change in the table. An exception of another type is not caught here and ends the
      // test with the remaining cases unread.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(Document, DefaultsOfAbsentMembers) {
  const auto doc = ReadDocument(ReadFixture("minimal.json"));
  const auto& e = *doc.Experience;
  EXPECT_EQ(e.Version, 1);
  EXPECT_TRUE(e.CanSoundOverlap);
  EXPECT_FALSE(e.KeepRecords);
  EXPECT_FALSE(e.RegistrationHeadsetOnly);
  EXPECT_EQ(e.Fov, 80);
  EXPECT_EQ(e.EffectsVolume, 1.0);
  EXPECT_EQ(e.MigrationVersion, 0);
  // A missing "_ts" takes the lowest date, not 1970, so it stays distinct from a document whose
  // time stamp really is 0.
  EXPECT_EQ(e.Timestamp, js::DateTime::MinValue());
  EXPECT_FALSE(doc.UserList);
  const Json written = js::ToJson(doc);
  // Absent values are written in two ways: userList and Parent disappear from the output, while
  // "_etag" below is written as null.
  EXPECT_FALSE(written.contains("userList"));
  EXPECT_FALSE(written["experience"].contains("Parent"));
  // The lowest date is the first of January of year 1, which lies 719162 days before 1970. Times
  // 86400 seconds that gives 62135596800, and it is negative because it comes before 1970.
  EXPECT_EQ(written["experience"]["_ts"], -62135596800);
  EXPECT_TRUE(written["experience"]["_etag"].is_null());
  EXPECT_EQ(written["experience"]["CreatedDate"], "0001-01-01T00:00:00");
  // A null list is left out too.
  const auto withNull = ReadDocument(R"({"experience":{},"resourceManifest":{"resources":{}},"userList":null})");
  EXPECT_FALSE(js::ToJson(withNull).contains("userList"));

  // The document is a temporary that is gone after this statement. Copying the tag's pointer keeps
  // the tag alive, where a reference into the list would dangle.
  const auto tag = ReadDocument(DocumentWithTags(R"([{"Id":"t"}])")).Experience->Worlds->at(0)->Topics->at(0);
  EXPECT_TRUE(tag->ShowOutputText);
  EXPECT_FALSE(tag->AllowAnalysis);
  EXPECT_EQ(tag->TextAlign, model::Topic::TextAlignEnum::Center);
  EXPECT_EQ(tag->Type, model::Topic::TopicTypeEnum::Door);
}

TEST(Document, TimestampIsWholeSecondsSince1970) {
  const auto doc = ReadDocument(DocumentWith(R"({"_ts":1600000000})"));
  EXPECT_EQ(doc.Experience->Timestamp.ToIsoString(), "2020-09-13T12:26:40Z");
  EXPECT_EQ(js::ToJson(doc)["experience"]["_ts"], 1600000000);
  // Values before 1970 are accepted as well: -1 is the last second of 1969.
  const auto negative = ReadDocument(DocumentWith(R"({"_ts":-1})"));
  EXPECT_EQ(negative.Experience->Timestamp.ToIsoString(), "1969-12-31T23:59:59Z");
}

TEST(Document, EnumerationsReadByNameOrNumberAndAreWrittenByName) {
  struct Case {
    const char* member;
    const char* value;
    const char* written;
  };
  // The middle column is JSON text pasted into the document, so 3 is a number and the quoted "2"
  // is a string. Both forms select by number, names match in any case ("preload" becomes Preload),
  // and the output is the proper name.
  const Case cases[] = {
      {"LaunchMode", "3", "Distributed"},        {"LaunchMode", "\"Stream\"", "Stream"},
      {"LaunchMode", "\"preload\"", "Preload"},  {"PlaybackMode", "0", "Preload"},
      {"PlaybackMode", "\"Smartload\"", "Smartload"}, {"DeliveryMode", "1", "CDN"},
      {"RegistrationMode", "4", "UserList"},     {"RegistrationMode", "\"CompanyName\"", "CompanyName"},
      {"WorldTransition", "2", "Zoom"},          {"WorldTransition", "\"2\"", "Zoom"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.member) + "=" + c.value);
    const auto doc = ReadDocument(DocumentWith(std::string("{\"") + c.member + "\":" + c.value + "}"));
    EXPECT_EQ(js::ToJson(doc)["experience"][c.member], c.written);
  }
  // The same reading by number has to work for the enumerations of a tag and of the objects nested
  // in it: the font family sits three levels down, in Style, Caption and Font.
  const auto tags = ReadDocument(DocumentWithTags(
      R"([{"Id":"a","Type":7,"MicMode":1,"Kind":"Score","InteractionType":2,"TimeBasis":1,)"
      R"("Content":{"Format":4},"Style":{"Caption":{"Font":{"FontFamily":5}}}}])"));
  const auto& tag = *tags.Experience->Worlds->at(0)->Topics->at(0);
  EXPECT_EQ(tag.Type, model::Topic::TopicTypeEnum::Mic);
  EXPECT_EQ(tag.MicMode, model::Topic::MicModeEnum::ListenRecognize);
  EXPECT_EQ(tag.Kind, model::Topic::KindEnum::Score);
  EXPECT_EQ(tag.InteractionType, model::Topic::Interaction3DObjectEnum::Move);
  EXPECT_EQ(tag.Content->Format, model::Topic::TopicContentFormatEnum::ImageBottom);
  EXPECT_EQ(tag.Style->Caption->Font->FontFamily, model::FontsEnum::OpenSansSemiBold);
  const Json t = js::ToJson(tags)["experience"]["Worlds"][0]["Topics"][0];
  EXPECT_EQ(t["Type"], "Mic");
  EXPECT_EQ(t["TimeBasis"], "VideoTime");
  EXPECT_EQ(t["Style"]["Caption"]["Font"]["FontFamily"], "OpenSansSemiBold");
}

TEST(Document, TagClassFollowsItsType) {
  struct Case {
    const char* type;  // JSON text of "Type", or empty for none
    // Held by reference because a type_info cannot be copied. The objects that typeid refers to
    // last until the program ends.
    const std::type_info& cls;
    const char* written;
  };
  const Case cases[] = {
      {"\"QCM\"", typeid(model::ExerciseTag), "QCM"},
      {"6", typeid(model::ExerciseTag), "QCM"},
      {"\"6\"", typeid(model::ExerciseTag), "QCM"},
      {"\"Object3D\"", typeid(model::Object3DTag), "Object3D"},
      {"5", typeid(model::Object3DTag), "Object3D"},
      {"\"object3d\"", typeid(model::Object3DTag), "Object3D"},
      {"\"Door\"", typeid(model::Topic), "Door"},
      {"10", typeid(model::Topic), "Marker"},
      {"", typeid(model::Topic), "Door"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // One text serves all the cases: Answers is there because a quiz tag does not read without it,
    // and AnimationConfigurationId is there to see which classes keep it.
    std::string tag = R"({"Id":"t","Answers":[],"AnimationConfigurationId":"cfg")";
    // "Type" is appended after the other members, so choosing the class must not depend on meeting
    // it first. With an empty type the member is left out altogether, and the tag becomes a Door.
    if (*c.type) tag += std::string(",\"Type\":") + c.type;
    tag += "}";
    const auto doc = ReadDocument(DocumentWithTags("[" + tag + "]"));
    const auto& read = *doc.Experience->Worlds->at(0)->Topics->at(0);
    EXPECT_EQ(typeid(read), c.cls);
    const std::string written = js::Write(doc);
    const Json t = js::Parse(written)["experience"]["Worlds"][0]["Topics"][0];
    EXPECT_EQ(t["Type"], c.written);
    // The two sides must agree: a 3D object tag writes the id, and the other classes drop it
    // although it was in the text they were read from.
    EXPECT_EQ(t.contains("AnimationConfigurationId"), c.cls == typeid(model::Object3DTag));
    if (c.cls == typeid(model::Object3DTag)) {
      EXPECT_EQ(t["AnimationConfigurationId"], "cfg");
    }
    // Written tags read back into the same class.
    const auto again = ReadDocument(written);
    EXPECT_EQ(typeid(*again.Experience->Worlds->at(0)->Topics->at(0)), c.cls);
  }
}

// An empty name counts as no name, so both "a" and "b" get their id, while a name that is given
// stays untouched.
TEST(Document, TagNameDefaultsToItsId) {
  const auto doc = ReadDocument(DocumentWithTags(R"([{"Id":"a"},{"Id":"b","Name":""},{"Id":"c","Name":"Cee"}])"));
  const Json tags = js::ToJson(doc)["experience"]["Worlds"][0]["Topics"];
  EXPECT_EQ(tags[0]["Name"], "a");
  EXPECT_EQ(tags[1]["Name"], "b");
  EXPECT_EQ(tags[2]["Name"], "Cee");
}

// The presence of the member decides, not its value: "Panel":null still makes a panel style, and
// the name matches in any case. A style without it stays plain.
TEST(Document, TagStyleIsAPanelStyleWhenItHasAPanel) {
  struct Case {
    const char* style;
    bool panel;
  };
  const Case cases[] = {
      {R"({"Panel":{"BackgroundColor":"#fff"}})", true},
      {R"({"Panel":null,"Caption":{}})", true},
      {R"({"panel":{}})", true},
      {R"({"Caption":{"TextColor":"#fff"}})", false},
      {R"({})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    const auto doc = ReadDocument(DocumentWithTags(std::string(R"([{"Id":"t","Style":)") + c.style + "}]"));
    const auto& style = doc.Experience->Worlds->at(0)->Topics->at(0)->Style;
    ASSERT_TRUE(style);
    EXPECT_EQ(dynamic_cast<model::PanelTagStyle*>(style.get()) != nullptr, c.panel);
    // For the class to survive a second read, a panel style has to write its Panel member even
    // when that is null, and a plain style must not write one.
    const auto again = ReadDocument(js::Write(doc));
    EXPECT_EQ(dynamic_cast<model::PanelTagStyle*>(again.Experience->Worlds->at(0)->Topics->at(0)->Style.get()) !=
                  nullptr,
              c.panel);
  }
}

TEST(Document, PointsReadFromStringsAndObjectsAndAreWrittenAsStrings) {
  struct Case {
    const char* json;
    std::optional<model::Point3D> read;
    const char* written;  // JSON text
  };
  // An object may give its numbers as strings, name its members in any case and carry additional
  // ones, but all three coordinates must be there and use a decimal point; otherwise the point is
  // null and the read goes on. In a string, parts after the third are ignored, so "1,2,3,4" is
  // read as 1,2,3.
  const Case cases[] = {
      {R"("10,20.5,-3")", model::Point3D(10, 20.5, -3), R"("10,20.5,-3")"},
      {R"({"X":1,"Y":2,"Z":3})", model::Point3D(1, 2, 3), R"("1,2,3")"},
      {R"({"X":"0.75","y":"-1.5","Z":"2E-05","W":9})", model::Point3D(0.75, -1.5, 2e-05), R"("0.75,-1.5,2E-05")"},
      {R"({"X":1,"Y":2})", std::nullopt, "null"},
      {R"({"X":"1,5","Y":2,"Z":3})", std::nullopt, "null"},
      {R"("1,2,3,4")", model::Point3D(1, 2, 3), R"("1,2,3")"},
      {"null", std::nullopt, "null"},
      {"[1,2,3]", std::nullopt, "null"},
      {"7", std::nullopt, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto doc = ReadDocument(DocumentWith(std::string(R"({"Worlds":[{"Id":"w","Rotation":)") + c.json + "}]}"));
    EXPECT_EQ(doc.Experience->Worlds->at(0)->Rotation, c.read);
    EXPECT_EQ(js::Dump(js::ToJson(doc)["experience"]["Worlds"][0]["Rotation"]), c.written);
  }
  // Small values switch to the exponent form: 0.00001 is written as 1E-05, which the third case
  // above shows can be read back.
  EXPECT_EQ(model::Point3D(0.00001, 0, 0).ToString(), "1E-05,0,0");
  EXPECT_EQ(model::Point3D(0.5, 0, -2).ToString(), "0.5,0,-2");
  EXPECT_FALSE(model::Point3D::Parse(std::nullopt));
  EXPECT_EQ(model::Point3D::Parse("4,5,6"), model::Point3D(4, 5, 6));
  // Parse tells no text from bad text: nothing given yields no point, while a text with too few
  // parts throws.
  EXPECT_THROW(model::Point3D::Parse("4,5"), std::invalid_argument);
}

// A comma as the decimal sign would clash with the commas between coordinates, so the document's
// numbers must not follow the locale of the machine.
TEST(Document, PointObjectsReadWithTheInvariantCultureWhateverTheLocale) {
  struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The locale takes ownership of the facet and deletes it when the last copy goes, so the bare
  // new needs no delete.
  std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  // The C++ and the C locale are set separately because number functions may follow either one. If
  // the German locale is not installed, setlocale returns null and changes nothing, and the test
  // then covers the C++ side alone; the message below reports which it was.
  const bool cLocale = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;  // when installed
  const auto doc = ReadDocument(DocumentWith(
      R"({"Worlds":[{"Id":"a","Rotation":{"X":"0.5","Y":"-1.25","Z":2}},{"Id":"b","Rotation":{"X":"0,5","Y":0,"Z":0}}]})"));
  // Both locales are global to the process, so they are put back before the results are checked
  // and before other tests run.
  std::locale::global(std::locale::classic());
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(doc.Experience->Worlds->at(0)->Rotation, model::Point3D(0.5, -1.25, 2)) << "C locale set: " << cLocale;
  // Even while the comma was the decimal sign, "0,5" did not count as a number, so the whole point
  // is null.
  EXPECT_FALSE(doc.Experience->Worlds->at(1)->Rotation);
}

TEST(Document, PlaybackAndDeliveryModesDeriveFromTheLaunchMode) {
  using E = model::Experience;
  struct Case {
    const char* experience;
    E::PlaybackModeEnum playback;
    E::DeliveryModeEnum delivery;
  };
  // Distributed is the only launch mode here that leads to the CDN, and its playback is Smartload.
  // The last two cases show that a mode given explicitly wins, and that the other one is still
  // derived.
  const Case cases[] = {
      {R"({"LaunchMode":"Smartload"})", E::PlaybackModeEnum::Smartload, E::DeliveryModeEnum::Server},
      {R"({"LaunchMode":"Stream"})", E::PlaybackModeEnum::Stream, E::DeliveryModeEnum::Server},
      {R"({"LaunchMode":"Preload"})", E::PlaybackModeEnum::Preload, E::DeliveryModeEnum::Server},
      {R"({"LaunchMode":"Distributed"})", E::PlaybackModeEnum::Smartload, E::DeliveryModeEnum::CDN},
      {R"({"LaunchMode":"Preload","PlaybackMode":"Stream"})", E::PlaybackModeEnum::Stream,
       E::DeliveryModeEnum::Server},
      {R"({"LaunchMode":"Distributed","DeliveryMode":"Server"})", E::PlaybackModeEnum::Smartload,
       E::DeliveryModeEnum::Server},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.experience);
    const auto doc = ReadDocument(DocumentWith(c.experience));
    EXPECT_EQ(doc.Experience->PlaybackMode(), c.playback);
    EXPECT_EQ(doc.Experience->DeliveryMode(), c.delivery);
  }
  // The derived modes are written out although the text read held only the launch mode, so reading
  // the result again finds them as explicit values.
  const Json written = js::ToJson(ReadDocument(DocumentWith(R"({"LaunchMode":"Distributed"})")))["experience"];
  EXPECT_EQ(written["LaunchMode"], "Distributed");
  EXPECT_EQ(written["PlaybackMode"], "Smartload");
  EXPECT_EQ(written["DeliveryMode"], "CDN");

  struct Legacy {
    E::DeliveryModeEnum delivery;
    E::PlaybackModeEnum playback;
    E::LaunchModeEnum launch;
  };
  // The way back loses detail: CDN with Stream becomes Distributed, from which Smartload would be
  // derived, not Stream. Values outside the enumerations, here playback 3 and delivery 2, fall
  // back to Smartload.
  const Legacy legacy[] = {
      {E::DeliveryModeEnum::CDN, E::PlaybackModeEnum::Stream, E::LaunchModeEnum::Distributed},
      {E::DeliveryModeEnum::Server, E::PlaybackModeEnum::Preload, E::LaunchModeEnum::Preload},
      {E::DeliveryModeEnum::Server, E::PlaybackModeEnum::Smartload, E::LaunchModeEnum::Smartload},
      {E::DeliveryModeEnum::Server, E::PlaybackModeEnum::Stream, E::LaunchModeEnum::Stream},
      {E::DeliveryModeEnum::Server, static_cast<E::PlaybackModeEnum>(3), E::LaunchModeEnum::Smartload},
      {static_cast<E::DeliveryModeEnum>(2), E::PlaybackModeEnum::Stream, E::LaunchModeEnum::Smartload},
  };
  for (const auto& l : legacy)
    EXPECT_EQ(E::DeliveryAndPlaybackModesToLaunchMode(l.delivery, l.playback), l.launch);
}

// The rule covers the members that choose a class too: the lower-case "type" with the value "qcm"
// still makes an ExerciseTag.
TEST(Document, MembersMatchInAnyCaseWhenTheExactNameIsAbsent) {
  const auto doc = ReadDocument(
      R"({"EXPERIENCE":{"ID":"x","hidefloor":true,"worlds":[{"id":"w","TOPICS":[{"ID":"t","type":"qcm","answers":[]}]}]},)"
      R"("ResourceManifest":{"Resources":{}}})");
  EXPECT_EQ(doc.Experience->Id, "x");
  EXPECT_TRUE(doc.Experience->HideFloor);
  const auto& tag = doc.Experience->Worlds->at(0)->Topics->at(0);
  EXPECT_EQ(tag->Id, "t");
  EXPECT_NE(dynamic_cast<model::ExerciseTag*>(tag.get()), nullptr);
  // The exact name wins wherever it stands.
  const auto exact = ReadDocument(DocumentWith(R"({"fov":1,"Fov":2,"FOV":3})"));
  EXPECT_EQ(exact.Experience->Fov, 2);
}

TEST(Document, TimeSpansReadAndWriteAsDaysHoursMinutesSeconds) {
  struct Case {
    const char* text;
    double seconds;
    const char* written;
  };
  // A day is set off by a point, so 1.02:03:04 is 86400 + 7200 + 180 + 4 = 93784 seconds. A
  // fraction is written with seven digits, which turns .25 into .2500000, and whole seconds get
  // none.
  const Case cases[] = {
      {"00:00:01.5000000", 1.5, "00:00:01.5000000"},
      {"1.02:03:04", 93784, "1.02:03:04"},
      {"-00:00:05", -5, "-00:00:05"},
      {"12:30:00.25", 45000.25, "12:30:00.2500000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto doc = ReadDocument(DocumentWith(
        "{}", std::string(R"({"Video2D":[{"Name":"v","Hash":null,"SizeInBytes":1,"DurationInMs":1,"StartTime":")") +
                  c.text + "\"}]}"));
    // The groups are a sequence of pairs of name and list, so the first pair is the only group in
    // this text, Video2D.
    const auto& r = doc.ResourceManifest->Resources[0].second->at(0);
    ASSERT_TRUE(r->StartTime);
    EXPECT_DOUBLE_EQ(r->StartTime->TotalSeconds(), c.seconds);
    EXPECT_EQ(js::ToJson(doc)["resourceManifest"]["resources"]["Video2D"][0]["StartTime"], c.written);
  }
  EXPECT_THROW(ReadDocument(DocumentWith(
                   "{}", R"({"Video2D":[{"Name":"v","Hash":null,"SizeInBytes":1,"DurationInMs":1,"EndTime":"soon"}]})")),
               js::JsonException);
}

// ---- manifest

const char* kManifest = R"({
  "Pic360":[{"type":"Sound","Name":"sky","Hash":null,"SizeInBytes":1,"DurationInMs":0}],
  "Sound":[{"Name":"bell","Hash":null,"SizeInBytes":1,"DurationInMs":0}],
  "5":[{"Id":"srv","Name":"clip","Hash":null,"SizeInBytes":1,"DurationInMs":0}],
  "pic360":[{"Name":"lower","Hash":null,"SizeInBytes":1,"DurationInMs":0}],
  "99":[{"Name":"far","Hash":null,"SizeInBytes":1,"DurationInMs":0}],
  "Pictures":[{"Name":"unknown","Hash":null,"SizeInBytes":1,"DurationInMs":0}],
  "Object3D":[{"type":"Object3D","Name":"model","Hash":null,"SizeInBytes":1,"DurationInMs":0,
               "AnimationConfigurations":[{"Id":"a","Name":"A","Clip":"c","Loop":"Once","Repetitions":3,"DurationMs":-1}]},
              {"Name":"plain-model","Hash":null,"SizeInBytes":1,"DurationInMs":0}],
  "Gesture":null
})";

// The name of the group sets the type, even against the resource's own: "sky" calls itself a Sound
// but stands in Pic360 and becomes Pic360. The group "5" counts as Video360, whereas "pic360" in
// the wrong case, the number 99 and the name "Pictures" are left out of the index without an
// error.
TEST(Manifest, GroupsNamedByTypeNameOrNumberAreIndexed) {
  const auto doc = ReadDocument(DocumentWith("{}", kManifest));
  const auto& manifest = *doc.ResourceManifest;
  struct Case {
    const char* name;
    const char* type;  // null: not indexed
  };
  const Case cases[] = {{"sky", "Pic360"},     {"bell", "Sound"},  {"clip", "Video360"}, {"lower", nullptr},
                        {"far", nullptr},      {"unknown", nullptr}, {"model", "Object3D"}, {"plain-model", "Object3D"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = model::ResourceHelper::GetMediaData(std::string(c.name), manifest);
    if (!c.type) {
      EXPECT_EQ(r, nullptr);
      continue;
    }
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Type(), c.type);
    EXPECT_EQ(r->ParsedType(), model::ParseResourceType(std::string(c.type)));
  }
  // The class follows the resource's own "type" member, not the group. "plain-model" has none, so
  // it stays a basic Resource although its type is Object3D from the group.
  EXPECT_NE(std::dynamic_pointer_cast<model::Object3DResource>(
                model::ResourceHelper::GetMediaData(std::string("model"), manifest)),
            nullptr);
  EXPECT_EQ(typeid(*model::ResourceHelper::GetMediaData(std::string("plain-model"), manifest)),
            typeid(model::Resource));
  // Written after the lookups above have built the index, which is what gives the resources their
  // types; one in a group outside the index keeps a null type.
  const Json written = js::ToJson(doc)["resourceManifest"]["resources"];
  EXPECT_EQ(written["5"][0]["type"], "Video360");
  EXPECT_EQ(written["5"][0]["Id"], "srv");
  EXPECT_EQ(written["Sound"][0]["Id"], "bell") << "no id: written as its name";
  EXPECT_TRUE(written["pic360"][0]["type"].is_null());
  EXPECT_TRUE(written["Gesture"].is_null());
  // Equal addresses show that the second call returns the same stored index and does not build
  // another.
  EXPECT_EQ(&manifest.ResourcesById(), &manifest.ResourcesById()) << "built once";
}

TEST(Manifest, RepeatedOrMissingNamesFailTheIndexEveryTime) {
  struct Case {
    const char* resources;
    const char* message;
  };
  const Case cases[] = {
      {R"({"Pic2D":[{"Name":"a","Hash":null,"SizeInBytes":1,"DurationInMs":0}],
           "Sound":[{"Name":"b","Hash":null,"SizeInBytes":1,"DurationInMs":0},
                    {"Name":"a","Hash":null,"SizeInBytes":1,"DurationInMs":0}]})",
       "Duplicate resource name \"a\" in the groups \"Pic2D\" and \"Sound\""},
      {R"({"Sound":[{"Name":"b","Hash":null,"SizeInBytes":1,"DurationInMs":0},
                    {"Hash":null,"SizeInBytes":1,"DurationInMs":0}]})",
       "A resource of the group \"Sound\" has no name"},
      {R"({"Sound":[null]})", "A resource of the group \"Sound\" has no name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resources);
    const auto doc = ReadDocument(DocumentWith("{}", c.resources));
    // The second attempt shows that a failure leaves no half-built index behind: a later call must
    // throw the same message again and not return what was collected before the error.
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        doc.ResourceManifest->ResourcesById();
        ADD_FAILURE() << "index built";
      } catch (const model::ResourceIndexException& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
    // The name "b" is unique or absent in these texts, yet asking for it throws, because one bad
    // name anywhere in the manifest makes the whole index unavailable.
    EXPECT_THROW(model::ResourceHelper::GetMediaData(std::string("b"), *doc.ResourceManifest),
                 model::ResourceIndexException);
    // No name asked: no index needed.
    EXPECT_EQ(model::ResourceHelper::GetMediaData(std::string(""), *doc.ResourceManifest), nullptr);
    EXPECT_EQ(model::ResourceHelper::GetMediaData(std::nullopt, *doc.ResourceManifest), nullptr);
    // A failed index changes no resource.
    EXPECT_TRUE(js::ToJson(doc)["resourceManifest"]["resources"]["Sound"][0]["type"].is_null());
  }
}

// The same enumeration is written in two ways: by name on the slideshow and by number on its
// slides, so "Png" on a slide becomes 4. A slide without a subtype gets null.
TEST(Manifest, SlideSubTypeIsWrittenAsANumber) {
  const auto doc = ReadDocument(DocumentWith(
      "{}", R"({"Slideshow":[{"Name":"s","Hash":null,"SizeInBytes":1,"DurationInMs":0,"SubType":"Png",)"
            R"("Slides":[{"Name":"s-0","SubType":"Png"},{"Name":"s-1","SubType":5},{"Name":"s-2"}]}]})"));
  const Json r = js::ToJson(doc)["resourceManifest"]["resources"]["Slideshow"][0];
  EXPECT_EQ(r["SubType"], "Png");
  EXPECT_EQ(r["Slides"][0]["SubType"], 4);
  EXPECT_EQ(r["Slides"][1]["SubType"], 5);
  EXPECT_TRUE(r["Slides"][2]["SubType"].is_null());
}

TEST(Manifest, ResourceTypesOfTagsAndWorlds) {
  using T = model::Topic::TopicTypeEnum;
  using R = model::ResourceType;
  const std::pair<T, R> media[] = {{T::Info, R::Pic2D},         {T::Image2D, R::Pic2D},    {T::QCM, R::Pic2D},
                                   {T::Marker, R::Pic2D},       {T::Video2D, R::Video2D},  {T::Slides2D, R::Slideshow},
                                   {T::Object3D, R::Object3D}, {T::Audio, R::Sound}};
  for (const auto& [tag, type] : media) EXPECT_EQ(model::ResourceHelper::GetResourceTypeOfTag(tag), type);
  // The two kinds of exception separate two groups of tag types. Neither class derives from the
  // other, so swapping them would fail these checks.
  EXPECT_THROW(model::ResourceHelper::GetResourceTypeOfTag(T::Door), std::invalid_argument);
  EXPECT_THROW(model::ResourceHelper::GetResourceTypeOfTag(T::Text), std::invalid_argument);
  EXPECT_THROW(model::ResourceHelper::GetResourceTypeOfTag(T::Mic), std::out_of_range);
  EXPECT_THROW(model::ResourceHelper::GetResourceTypeOfTag(T::Special), std::out_of_range);
  using W = model::TopicWorld::WorldTypeEnum;
  EXPECT_EQ(model::ResourceHelper::GetResourceTypeOfScene(W::Pic360), R::Pic360);
  EXPECT_EQ(model::ResourceHelper::GetResourceTypeOfScene(W::Video360), R::Video360);
  // A world of type Void is a normal case without a resource and yields an empty value, unlike the
  // tag types above, which throw.
  EXPECT_EQ(model::ResourceHelper::GetResourceTypeOfScene(W::Void), std::nullopt);
}

// ---- small records

TEST(Document, DefaultWorld) {
  const auto world = model::TopicWorld::CreateDefault(model::TopicWorld::WorldTypeEnum::Pic360);
  EXPECT_EQ(world->Id, "");
  EXPECT_EQ(world->Type, model::TopicWorld::WorldTypeEnum::Pic360);
  EXPECT_EQ(world->Color, "#999999");
  EXPECT_EQ(world->SecondColor, "#DCDCDC");
  EXPECT_EQ(world->Rotation, model::Point3D(0, 0, 0));
  EXPECT_EQ(world->VideoVolume, 1.0f);
  // The list must exist and be empty, not null. The ASSERT guards the next line, which
  // dereferences it.
  ASSERT_TRUE(world->Topics);
  EXPECT_TRUE(world->Topics->empty());
}

TEST(PatchRecords, TargetNeedsTheIdsOfItsType) {
  using T = model::Target::TargetTypeEnum;
  EXPECT_NO_THROW(model::Target(T::Experience, std::nullopt, std::nullopt));
  // Empty strings count as given ids; only an absent one is refused.
  EXPECT_NO_THROW(model::Target(T::Topic, "", ""));
  try {
    model::Target(T::Topic, "w", std::nullopt);
    ADD_FAILURE();
  } catch (const model::ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), model::Target::MissingTopicId);
  }
  try {
    // With both ids absent the exception names the world id, so that one is checked before the
    // topic id.
    model::Target(T::Topic, std::nullopt, std::nullopt);
    ADD_FAILURE();
  } catch (const model::ArgumentNullException& e) {
    EXPECT_EQ(e.ParamName(), model::Target::MissingWorldId);
  }
  EXPECT_EQ(js::Write(model::Target(T::Experience, std::nullopt, std::nullopt)),
            R"({"type":"Experience","worldId":null,"topicId":null})");
  // Reading applies the same rule as the constructor, but the failure arrives as a JsonException
  // whose message contains the name of the missing id.
  try {
    js::Read<model::Target>(R"({"type":"World"})");
    ADD_FAILURE();
  } catch (const js::JsonException& e) {
    EXPECT_NE(std::string(e.what()).find(model::Target::MissingWorldId), std::string::npos) << e.what();
  }
}

TEST(PatchRecords, OperationsRoundTripThroughTheirType) {
  model::PatchRequest request;
  // The experience id has no default, so a request can only be written once it is set. An empty
  // list of operations is fine and is written as [].
  EXPECT_THROW(js::Write(request), js::JsonException) << "no experience id";
  request.ExperienceId = "exp";
  EXPECT_EQ(js::Write(request), R"({"patchOperations":[],"experienceId":"exp"})");
  using T = model::Target::TargetTypeEnum;
  request.PatchOperations.push_back(std::make_shared<model::ReplacePatchOperation>(
      model::Target(T::Topic, "w", "t"), "Caption", Json("new"), Json("old")));
  request.PatchOperations.push_back(
      std::make_shared<model::AddPatchOperation>(model::Target(T::World, "w", std::nullopt), "Topics", Json::object()));
  request.PatchOperations.push_back(std::make_shared<model::RemovePatchOperation>(
      model::Target(T::Experience, std::nullopt, std::nullopt), "Logo", Json("logo")));
  const std::string text = js::Write(request);
  // The expected text fixes the order of the members too: the common ones come first, then "Type",
  // then the values of the kind of operation.
  EXPECT_NE(text.find(R"({"target":{"type":"Topic","worldId":"w","topicId":"t"},"property":"Caption",)"
                      R"("Type":"Replace","newValue":"new","currentValue":"old"})"),
            std::string::npos)
      << text;
  const auto back = js::Read<model::PatchRequest>(text);
  ASSERT_EQ(back.PatchOperations.size(), 3u);
  EXPECT_NE(std::dynamic_pointer_cast<model::ReplacePatchOperation>(back.PatchOperations[0]), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<model::AddPatchOperation>(back.PatchOperations[1]), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<model::RemovePatchOperation>(back.PatchOperations[2]), nullptr);
  // The casts above prove only the classes; equal texts show that targets, properties and values
  // came back as well.
  EXPECT_EQ(js::Write(back), text);
  EXPECT_THROW(js::Read<model::PatchRequest>(
                   R"({"experienceId":"e","patchOperations":[{"target":{"type":0},"property":"p","newValue":1}]})"),
               js::JsonException)
      << "no Type";
  // "Type" may be a number, 2 being a removal, and may stand before the target although it is
  // written after it.
  const auto byNumber = js::Read<model::PatchRequest>(
      R"({"experienceId":"e","patchOperations":[{"Type":2,"target":{"type":0},"property":"p","currentValue":1}]})");
  EXPECT_NE(std::dynamic_pointer_cast<model::RemovePatchOperation>(byNumber.PatchOperations[0]), nullptr);
}

}  // namespace
