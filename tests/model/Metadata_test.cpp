// Graph queries over worlds and the launch check of a document.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "engine/core/Log.h"
#include "model/ExperienceChecker.h"
#include "model/Metadata.h"

namespace {

namespace js = engine::json;
using model::Metadata::GetReachableScenes;
using model_test::DocumentWith;
using model_test::ReadDocument;

// The worlds text is pasted into the JSON as it stands, so it has to be a complete value, brackets
// included. The id "exp-1" given here is the one the launch check's report is expected to quote.
model::ExperienceEssentials Doc(const std::string& worlds, const std::string& resources = "{}") {
  return ReadDocument(DocumentWith(R"({"id":"exp-1","Worlds":)" + worlds + "}", resources));
}

// Flattens the result to its ids, so a failed comparison prints plain names. The flag chooses what
// a world list that cannot be indexed does: true throws, false gives an empty result.
std::vector<std::string> Reachable(const model::ExperienceEssentials& doc, bool throwOnException = true) {
  return GetReachableScenes(doc.Experience.get(), throwOnException).Ids();
}

using Ids = std::vector<std::string>;

TEST(Metadata, WorldsAreReachedThroughDoorsAnswersAndChangeWorldActions) {
  struct Case {
    const char* worlds;
    // Compared as a vector, so a row fixes the order of the ids as well as which ones are found.
    Ids reachable;
  };
  const Case cases[] = {
      // A door to B, B a quiz answer to C.
      {R"([{"Id":"A","Topics":[{"Id":"d","ToDestination":{"Type":"Scene","Scene":"B"}}]},
           {"Id":"B","Topics":[{"Id":"q","Type":"QCM","Answers":[{"ToWorld":""},{"ToWorld":"C"}]}]},
           {"Id":"C"}])",
       {"A", "B", "C"}},
      // Only C leads back to A.
      {R"([{"Id":"A"},{"Id":"B"},{"Id":"C","Topics":[{"Id":"d","ToDestination":{"Type":"Scene","Scene":"A"}}]}])",
       {"A"}},
      // A change-world action in any rule, valid or not, an action list without change first.
      {R"([{"Id":"A","Topics":[{"Id":"m","Type":"Mic","Rules":[
             {"Type":"MatchKeyWords","Actions":[{"Type":"KillTopic","Data":"x"},{"Type":"ChangeWorld","Data":"C"}]},
             {"Name":"no actions"}]}]},
           {"Id":"B"},{"Id":"C"}])",
       {"A", "C"}},
      // Ids naming no world, empty scenes, the obsolete ToWorld, other experiences and addresses lead nowhere.
      {R"([{"Id":"A","Topics":[{"Id":"a","Rules":[{"Actions":[{"Type":"ChangeWorld","Data":"nowhere"},
                                                             {"Type":"ChangeWorld","Data":""}]}]},
                               {"Id":"b","ToDestination":{"Type":"Scene","Scene":""}},
                               {"Id":"c","ToWorld":"B"},
                               {"Id":"d","ToDestination":{"Type":"Experience","Id":"B"}},
                               {"Id":"e","ToDestination":{"Type":"Url","Url":"B"}}]},
           {"Id":"B"}])",
       {"A"}},
      // Cycles end; a world without a tag list is reachable and leads nowhere.
      {R"([{"Id":"A","Topics":[{"Id":"a","ToDestination":{"Type":"Scene","Scene":"B"}}]},
           {"Id":"B","Topics":[{"Id":"b","ToDestination":{"Type":"Scene","Scene":"A"}},
                               {"Id":"c","ToDestination":{"Type":"Scene","Scene":"C"}}]},
           {"Id":"C","Topics":[{"Id":"d","ToDestination":{"Type":"Scene","Scene":"B"}},
                               {"Id":"e","ToDestination":{"Type":"Scene","Scene":"D"}}]},
           {"Id":"D","Topics":null},
           {"Id":"E","Topics":[{"Id":"f","ToDestination":{"Type":"Scene","Scene":"A"}}]}])",
       {"A", "B", "C", "D"}},
      {"[]", {}},
  };
  // The walk starts at the first world of the list. In the second row A has no way out, so the
  // result is just A: the door from C to A does not make C reachable, and B is dropped although it
  // is listed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.worlds);
    EXPECT_EQ(Reachable(Doc(c.worlds)), c.reachable);
  }
  // A null experience is an empty result and not an error, even with the throwing flag set.
  EXPECT_TRUE(GetReachableScenes(nullptr, true).empty());
  EXPECT_TRUE(Reachable(ReadDocument(DocumentWith("{}"))).empty()) << "no world list";
}

// A walk by id needs ids that name one world. A repeated id and a null entry both break that, and
// both follow the flag: an empty result or a zero score with false, WorldIndexException with true.
TEST(Metadata, RepeatedWorldIdsGiveNothingOrFail) {
  // The starable tag gives the zero below its meaning: a score that simply counted the first A
  // would be 1.
  const auto doc = Doc(R"([{"Id":"A","Topics":[{"Id":"s","IsStarable":true}]},{"Id":"A"}])");
  EXPECT_TRUE(Reachable(doc, false).empty());
  EXPECT_EQ(model::Metadata::GetMaxScore(doc.Experience.get(), false), 0);
  // Written as try and catch because the message is checked too, quotes around the id included.
  // ADD_FAILURE is reached when nothing was thrown.
  try {
    GetReachableScenes(doc.Experience.get(), true);
    ADD_FAILURE() << "no error";
  } catch (const model::WorldIndexException& e) {
    EXPECT_STREQ(e.what(), "Two worlds have the id \"A\"");
  }
  EXPECT_THROW(model::Metadata::GetMaxScore(doc.Experience.get(), true), model::WorldIndexException);
  const auto nullWorld = Doc(R"([{"Id":"A"},null])");
  EXPECT_TRUE(Reachable(nullWorld, false).empty());
  EXPECT_THROW(Reachable(nullWorld, true), model::WorldIndexException);
}

// A leads to B through tag a, while nothing leads to C, so C's starable bubble tag e must be
// missing from both results.
TEST(Metadata, ScoreAndBubblesCountTheReachableWorldsOnly) {
  const auto doc = Doc(R"([
      {"Id":"A","Topics":[{"Id":"a","IsStarable":true,"HasBubble":true,"ToDestination":{"Type":"Scene","Scene":"B"}},
                          {"Id":"b","IsStarable":true},{"Id":"c","HasBubble":true}]},
      {"Id":"B","Topics":[{"Id":"d","IsStarable":true,"HasBubble":true},{"Id":"c","HasBubble":true}]},
      {"Id":"C","Topics":[{"Id":"e","IsStarable":true,"HasBubble":true}]}])");
  // Tags a and b in A and d in B make 3. Counting the unreachable C as well would give 4.
  EXPECT_EQ(model::Metadata::GetMaxScore(doc.Experience.get(), true), 3);
  // Tag c has a bubble in both A and B but is listed once, and b is left out because it has no
  // bubble.
  EXPECT_EQ(model::Metadata::GetActionnableTags(doc.Experience.get(), true).Ids(), Ids({"a", "c", "d"}));
  EXPECT_EQ(model::Metadata::GetMaxScore(nullptr, true), 0);
  EXPECT_EQ(model::Metadata::GetMaxScore(Doc("[]").Experience.get(), true), 0);
}

// One tag names worlds in three places: its destination gives B, its answers C and B, its rule
// actions D and C. The five mentions come down to three ids.
TEST(Metadata, TagDestinationsAreEachListedOnce) {
  const auto doc = Doc(R"([{"Id":"A","Topics":[{"Id":"q","Type":"QCM",
      "ToDestination":{"Type":"Scene","Scene":"B"},
      "Answers":[{"ToWorld":"C"},{"ToWorld":"B"}],
      "Rules":[{"Actions":[{"Type":"ChangeWorld","Data":"D"},{"Type":"ChangeWorld","Data":"C"}]}]}]}])");
  // The document holds world A alone, so the ids come from the tag as written, without a check
  // that such worlds exist.
  const auto ids = model::Metadata::GetTagToScenes(*doc.Experience->Worlds->at(0)->Topics->at(0));
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.end()), Ids({"B", "C", "D"}));
}

// The expected ids and score depend on the fixture's content, so a change to its doors or starable
// tags has to be followed here.
TEST(Metadata, TheFixtureTourReachesThreeOfItsFourWorlds) {
  const auto tour = ReadDocument(model_test::ReadFixture("doors-panels-quiz.json"));
  EXPECT_EQ(Reachable(tour), Ids({"hall", "lab", "yard"}));
  EXPECT_EQ(model::Metadata::GetMaxScore(tour.Experience.get(), true), 2);
}

// ---- launch check

class RecordingHost : public model::IExperienceCheckHost {
 public:
  // The text is built from the number of the error, so the expected report can be put together in
  // the test without knowing the real wording.
  std::string ErrorMessage(model::CheckerError error) override { return "message " + std::to_string(int(error)); }
  // Errors shown to the user and reports are recorded apart, so a test can tell which of the two
  // calls was made.
  void DisplayError(model::CheckerError error) override { shown.push_back(error); }
  void Report(const std::string& message) override { reports.push_back(message); }
  std::vector<model::CheckerError> shown;
  std::vector<std::string> reports;
};

// Several rows hold more than one problem, and the one reported first fixes the order. The second
// row has a repeated tag id, slides without media, a Pic360 world without media and a repeated
// resource name, yet the tag id alone is reported. The repeated resource name likewise comes
// before the missing media of a Video360 world.
TEST(ExperienceChecker, ReportsTheFirstProblemInCheckOrder) {
  using E = model::CheckerError;
  const std::string okResources = R"({"Pic360":[{"Name":"sky","Hash":null,"SizeInBytes":1,"DurationInMs":0}]})";
  struct Case {
    const char* what;
    std::string worlds;
    std::string resources;
    // Empty means the check has to pass.
    std::optional<E> error;
  };
  const Case cases[] = {
      {"valid", R"([{"Id":"A","Type":"Pic360","Media":"sky","Topics":[{"Id":"v","Type":"Video2D"},
                   {"Id":"i","Type":"Image2D","Media":""}]},{"Id":"B","Topics":[{"Id":"v"}]}])",
       okResources, std::nullopt},
      {"repeated tag ids in reachable worlds, before every other problem",
       R"([{"Id":"A","Type":"Pic360","Topics":[{"Id":"s","Type":"Slides2D"},
                   {"Id":"t","ToDestination":{"Type":"Scene","Scene":"B"}}]},{"Id":"B","Topics":[{"Id":"s"}]}])",
       R"({"Sound":[{"Name":"x","Hash":null,"SizeInBytes":1,"DurationInMs":0},
                    {"Name":"x","Hash":null,"SizeInBytes":1,"DurationInMs":0}]})",
       E::DuplicateTopicError},
      {"slides without media before a 3D object without media",
       R"([{"Id":"A","Topics":[{"Id":"s","Type":"Slides2D"},{"Id":"o","Type":"Object3D","Media":""}]}])", "{}",
       E::SlidesMediaMissing},
      {"3D object without media",
       R"([{"Id":"A","Topics":[{"Id":"o","Type":5},{"Id":"s","Type":"Slides2D","Media":"m"}]}])", "{}",
       E::Object3DTargetMissing},
      {"the same resource name in two groups, unused",
       R"([{"Id":"A","Type":"Video360"}])",
       R"({"Pic2D":[{"Name":"x","Hash":null,"SizeInBytes":1,"DurationInMs":0}],
           "unknown group":[{"Name":"x","Hash":null,"SizeInBytes":1,"DurationInMs":0}]})",
       E::DuplicateResourceError},
      {"a Pic360 world with an empty media",
       R"([{"Id":"A","Type":"Void","Topics":[{"Id":"d","ToDestination":{"Type":"Scene","Scene":"B"}}]},
           {"Id":"B","Type":"Pic360","Media":""}])", "{}",
       E::WorldMediaMissing},
      {"an unreachable world is not checked", R"([{"Id":"A"},{"Id":"B","Type":"Video360"}])", "{}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Created anew for every row, so a line logged by one row cannot satisfy the log test of
    // another.
    engine::Log::Capture log;
    RecordingHost host;
    const bool ok = model::ExperienceChecker::Check(Doc(c.worlds, c.resources), host);
    EXPECT_EQ(ok, !c.error);
    // A passing check must leave the host untouched. The continue also keeps the lines below from
    // dereferencing an empty error.
    if (!c.error) {
      EXPECT_TRUE(host.shown.empty());
      EXPECT_TRUE(host.reports.empty());
      continue;
    }
    // Comparing with a list of one proves that the check stops at its first problem.
    EXPECT_EQ(host.shown, std::vector<E>{*c.error});
    EXPECT_EQ(host.reports,
              std::vector<std::string>{"Checker validation failed on : exp-1 - message " + std::to_string(int(*c.error))});
    // Tested in both directions. The second row also repeats the resource name x, but its check
    // ends at the tag ids, so the line must not be logged there.
    EXPECT_EQ(log.Contains("Duplicate resource name x"), *c.error == E::DuplicateResourceError);
  }
}

// Check lets the indexing exception through to its caller instead of turning it into a
// CheckerError, so the host hears nothing.
TEST(ExperienceChecker, AWorldListThatCannotBeIndexedFailsWithoutShowingAnything) {
  RecordingHost host;
  EXPECT_THROW(model::ExperienceChecker::Check(Doc(R"([{"Id":"A"},{"Id":"A"}])"), host), model::WorldIndexException);
  EXPECT_TRUE(host.shown.empty());
  EXPECT_TRUE(host.reports.empty());
}

TEST(ExperienceChecker, FixturesPass) {
  for (const char* name : {"minimal.json", "doors-panels-quiz.json", "objects-speech-scores.json"}) {
    // A new host per fixture, as the recorded lists are never cleared.
    RecordingHost host;
    EXPECT_TRUE(model::ExperienceChecker::Check(ReadDocument(model_test::ReadFixture(name)), host)) << name;
  }
}

}  // namespace
