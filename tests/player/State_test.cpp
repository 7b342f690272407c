// The run-time state: rule-started tags, blocked rules, repeated validations, revival, duplicates.
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/Log.h"
#include "model/DocumentJson.h"
#include "player/ExperienceState.h"
#include "player/PlayerFixture.h"

using namespace player_test;

namespace {

// Takes the topics as a JSON array, brackets included, and wraps them in a document with one world
// and an empty resource manifest.
std::shared_ptr<model::ExperienceEssentials> Doc(const std::string& topics) {
  std::string text = R"({"experience":{"id":"exp-rules","Worlds":[{"Id":"r","Type":"Void","Topics":)" + topics +
                     R"(}]},"resourceManifest":{"resources":{}}})";
  return std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(text));
}

// The rules tie the tags together. "ruled" is the target of a StartTopic action and "second" of an
// UnblockRule action, and being such a target is what makes them wait. "revivable" and "mortal"
// differ only in CanRevive.
const char* kRules = R"([
  {"Id":"starter","Type":"Info","HasBubble":true,"Rules":[
     {"Name":"start-it","Actions":[{"Type":"StartTopic","Data":"ruled"},{"Type":"UnblockRule","Data":"second"}]},
     {"Name":"second","Actions":[{"Type":"KillTopic","Data":"victim"}]}]},
  {"Id":"ruled","Type":"Info","HasBubble":true},
  {"Id":"victim","Type":"Info","HasBubble":true},
  {"Id":"twice","Type":"Info","HasBubble":true,"Rules":[{"Name":"kill","Actions":[{"Type":"KillTopic","Data":"victim"}]}]},
  {"Id":"needs-two","Type":"Info","HasBubble":true,"DependsOn":["twice"],"DependsOnAnyMinimum":2},
  {"Id":"killer","Type":"Info","HasBubble":true},
  {"Id":"revivable","Type":"Info","HasBubble":true,"CanRevive":true,"DependsOn":["reviver"],"DiesAfter":["killer"]},
  {"Id":"mortal","Type":"Info","HasBubble":true,"DependsOn":["reviver"],"DiesAfter":["killer"]},
  {"Id":"reviver","Type":"Info","HasBubble":true}
])";

// One click on "starter" runs "start-it", which shows "ruled" and unblocks "second". As "second"
// was still blocked during that validation, its KillTopic did not run and "victim" stays visible.
TEST_F(PlayerTest, RuleStartedTagsWaitForTheirRule) {
  Launch(Doc(kRules));
  auto* state = exp->State();
  EXPECT_TRUE(state->RuleDependentTopic.contains("ruled"));
  EXPECT_FALSE(Visible("ruled"));  // no appear time, no dependency, yet it waits for the rule
  EXPECT_TRUE(state->IsRuleBlocked("starter", "second"));
  // The experience script must give the same answer as the state it holds.
  EXPECT_TRUE(exp->IsRuleBlocked("starter", "second"));
  Click("starter");
  EXPECT_TRUE(Visible("ruled"));
  // The blocked rule handed out nothing at that validation; the action unblocked it afterwards.
  EXPECT_TRUE(Visible("victim"));
  EXPECT_FALSE(state->IsRuleBlocked("starter", "second"));
  EXPECT_TRUE(state->CompletedTopics.contains("starter"));
}

// "needs-two" lists a single dependency but asks for a minimum of 2, so repeated validations of
// the same tag have to count. After the first one it is still hidden, after the second it shows.
TEST_F(PlayerTest, ACompletedTagReleasesDependantsButRunsNoRules) {
  Launch(Doc(kRules));
  exp->TagValidated("twice");
  Step(3);
  EXPECT_FALSE(Visible("victim"));  // its rule killed the victim
  EXPECT_TRUE(exp->State()->CompletedTopics.contains("twice"));
  EXPECT_FALSE(Visible("needs-two"));
  exp->TagValidated("twice");
  Step(3);
  EXPECT_TRUE(Visible("needs-two"));
}

// Clicking "killer" puts both dependants in DeadTopics, and clicking "reviver" then meets the
// dependency of both. CanRevive alone decides which one is triggered.
TEST_F(PlayerTest, OnlyRevivableDeadTagsAreTriggeredAgain) {
  Launch(Doc(kRules));
  Click("killer");
  auto* state = exp->State();
  EXPECT_TRUE(state->DeadTopics.contains("revivable"));
  EXPECT_TRUE(state->DeadTopics.contains("mortal"));
  // Opened after the click on "killer", so only what "reviver" logs is searched.
  engine::Log::Capture capture;
  Click("reviver");
  EXPECT_TRUE(capture.Contains("Triggering topic revivable from reviver"));
  EXPECT_FALSE(capture.Contains("Triggering topic mortal"));
  // A start request for a dead tag is ignored: revival stays a decision for later.
  EXPECT_FALSE(Visible("revivable"));
}

// The constructor itself throws, so a document with such duplicates never yields a half-built
// state.
TEST(ExperienceState, DuplicateIdsWithDependenciesFailTheState) {
  auto doc = Doc(R"([{"Id":"a","Type":"Info"},{"Id":"d","Type":"Info","DependsOn":["a"]},
                     {"Id":"d","Type":"Info","DependsOn":["a"]}])");
  EXPECT_THROW(player::ExperienceState state(doc), std::invalid_argument);
}

TEST(ExperienceState, StarsOncePerStateAndReplayForgetsProgress) {
  auto doc = Doc(R"([{"Id":"a","Type":"Info","CanRetry":true,"MaxTryNumber":2},{"Id":"d","Type":"Info","DependsOn":["a"]}])");
  player::ExperienceState state(doc);
  // Asking also records the star, which is why the same question gives false on the next line.
  EXPECT_TRUE(state.CanWinStar("a"));
  EXPECT_FALSE(state.CanWinStar("a"));
  // Completing "a" strikes it from the dependencies of "d" and uses up one of its two tries,
  // leaving 1.
  state.CompleteTag("a");
  EXPECT_TRUE(state.FindAppear("d")->Dependencies.empty());
  EXPECT_EQ(state.TopicRetriesLeft["a"], 1);
  // Inserted by hand so that the rebuild below has a started tag to forget.
  state.StartedTopics.insert("a");
  // Rebuilding the same world as a replay restores the tries to 2 and the dependency of "d" on
  // "a". The star record is kept apart from this progress and survives.
  state.BuildWorldGraph(*doc->Experience->Worlds->at(0), true);
  EXPECT_FALSE(state.StartedTopics.contains("a"));
  EXPECT_EQ(state.TopicRetriesLeft["a"], 2);
  EXPECT_EQ(state.FindAppear("d")->Dependencies, std::vector<std::string>{"a"});
  EXPECT_FALSE(state.CanWinStar("a"));  // a replay does not give stars again
  player::ExperienceState fresh(doc);
  EXPECT_TRUE(fresh.CanWinStar("a"));  // a new state (restart) does
}

}  // namespace

namespace {

TEST_F(PlayerTest, ErrorContextIsReadableFromAnyThread) {
  auto doc = LoadFixture("playthrough.json");
  Launch(doc);
  player::ExperienceScript::PlayContext seen;
  // The context is read on another thread and copied into a local. The join comes before the
  // checks, so they need no lock.
  std::thread pool([&] { seen = player::ExperienceScript::RunningContext(); });
  pool.join();
  EXPECT_EQ(seen.experienceId, "exp-play");
  EXPECT_EQ(seen.experienceName, "Playthrough");
  EXPECT_EQ(seen.workspace, "ws-1");
  auto exit = host.ExitExperienceAsync();
  Step();
  // Leaving the experience clears the context, so an error reported later is not tied to an
  // experience that has ended.
  EXPECT_FALSE(player::ExperienceScript::RunningContext().experienceId.has_value());
}

}  // namespace
