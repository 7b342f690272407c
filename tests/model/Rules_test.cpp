// Rules: hand-out once until reset (also from two threads), blocking, the
// speech rules and their text operations, the logical rules, the reader's
// kinds, and what each action asks of the player.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "FakePlayer.h"
#include "Fixtures.h"
#include "engine/core/Log.h"
#include "model/DocumentJson.h"
#include "model/ModelHelper.h"
#include "model/StringHelpers.h"

namespace {

namespace js = engine::json;
using model::Topic;
using model_test::FakePlayer;
using model_test::FakeTopicScript;
using TT = model::Topic::TopicTypeEnum;

// Door is the default for tests that need a tag which is neither a microphone nor a 3D object.
std::shared_ptr<Topic> MakeTopic(const std::string& id, TT type = TT::Door) {
  auto t = std::make_shared<Topic>(type);
  t->Id = id;
  return t;
}

// With exactly one action in the list, the size of what Validate returns tells whether the rule
// handed out its actions: 1 or 0.
model::ActionList OneAction(const std::string& data = "w2") {
  auto a = std::make_shared<model::ActionRuleChangeWorld>();
  a->Data = data;
  return {a};
}

// Returns the same pointer with its concrete type kept, so a rule can be created and filled in one
// expression. Without a name argument the rule stays unnamed.
template <class R>
std::shared_ptr<R> WithActions(std::shared_ptr<R> rule, std::optional<std::string> name = std::nullopt) {
  rule->Name = std::move(name);
  rule->Actions = OneAction();
  return rule;
}

// ---- hand-out

TEST(Rule, HandsOutItsActionsOnceUntilReset) {
  auto rule = WithActions(std::make_shared<model::DefaultRule>(), "r");
  FakeTopicScript tag(MakeTopic("t"));
  // Having an action is what makes a DefaultRule actionable and valid; the empty one further down
  // is neither.
  EXPECT_TRUE(rule->IsActionable());
  EXPECT_EQ(rule->Validate(&tag).size(), 1u);
  EXPECT_TRUE(rule->HasBeenValidated());
  // The rule is still valid here, but its actions are already gone. Asking twice shows that the
  // empty answer does not itself reset the state.
  EXPECT_TRUE(rule->Validate(&tag).empty());
  EXPECT_TRUE(rule->Validate(&tag).empty());
  rule->InitState();
  EXPECT_FALSE(rule->HasBeenValidated());
  EXPECT_EQ(rule->Validate(&tag).size(), 1u);

  // The base kind without an action is neither valid nor actionable.
  auto empty = std::make_shared<model::DefaultRule>();
  // An empty list counts as no action. Validate then returns nothing and must not mark the rule,
  // or it would be used up without having handed anything out.
  empty->Actions = model::ActionList{};
  EXPECT_FALSE(empty->IsActionable());
  EXPECT_FALSE(empty->IsValid(&tag));
  EXPECT_TRUE(empty->Validate(&tag).empty());
  EXPECT_FALSE(empty->HasBeenValidated());
}

// Holds both callers inside IsValid so they reach the hand-out together.
class RendezvousRule : public model::Rule {
 public:
  // Keeps a reference, so the latch has to outlive the rule; the test declares it first. The
  // action is set here because an empty hand-out could not show who won.
  explicit RendezvousRule(std::latch& both) : both_(both) { Actions = OneAction(); }
  // Blocks until the second caller arrives, so calling it from one thread alone would hang. A
  // latch cannot be used again once it is open, which is why each round makes a new one.
  bool IsValid(const model::ITopicScript*) const override {
    both_.arrive_and_wait();
    return true;
  }

 private:
  std::latch& both_;
};

// Validate has to test and set its state as one step. If it read the state and then wrote it, both
// threads could pass the test and both get the actions.
TEST(Rule, TwoThreadsValidatingAtOnceGetTheActionsOnce) {
  FakeTopicScript tag(MakeTopic("mic", TT::Mic));
  // Which thread comes first is up to the scheduler, so the race is tried many times.
  for (int round = 0; round < 200; ++round) {
    std::latch both(2);
    RendezvousRule rule(both);
    // Each thread writes its own counter, and both are read after the joins, so the counters need
    // no lock.
    std::size_t handedA = 0, handedB = 0;
    std::thread a([&] { handedA = rule.Validate(&tag).size(); });
    std::thread b([&] { handedB = rule.Validate(&tag).size(); });
    a.join();
    b.join();
    // Either thread may win. A sum of 2 means the actions were handed out twice, 0 that they were
    // lost.
    ASSERT_EQ(handedA + handedB, 1u) << "round " << round;
    EXPECT_TRUE(rule.HasBeenValidated());
  }
}

// Blocking is kept by the player as rule names per tag id. The same rule is therefore blocked in
// tag t and free in the tag other.
TEST(Rule, BlockedRulesHandOutNothingUntilUnblocked) {
  FakePlayer player;
  FakeTopicScript tag(MakeTopic("t"), &player);
  FakeTopicScript other(MakeTopic("other"), &player);
  auto rule = WithActions(std::make_shared<model::DefaultRule>(), "gate");
  player.blocked["t"] = {"gate"};
  EXPECT_TRUE(rule->IsBlockedInTag(&player, "t"));
  EXPECT_FALSE(rule->IsBlockedInTag(&player, "other"));
  // Without a player there is no blocked set to look in, so the answer is false.
  EXPECT_FALSE(rule->IsBlockedInTag(nullptr, "t")) << "no running experience";
  EXPECT_TRUE(rule->Validate(&tag).empty());
  EXPECT_FALSE(rule->HasBeenValidated()) << "a blocked rule stays ready";

  model::ActionRuleUnblockRule unblock;
  unblock.Data = "gate";
  unblock.StartAction(other);  // only the holding tag's set changes
  EXPECT_TRUE(rule->IsBlockedInTag(&player, "t"));
  unblock.StartAction(tag);
  EXPECT_FALSE(rule->IsBlockedInTag(&player, "t"));
  // The earlier blocked call did not use up the hand-out, so the actions are still there after
  // unblocking.
  EXPECT_EQ(rule->Validate(&tag).size(), 1u);

  // A rule without a name is never blocked.
  player.blocked["t"] = {""};
  auto unnamed = WithActions(std::make_shared<model::DefaultRule>());
  EXPECT_FALSE(unnamed->IsBlockedInTag(&player, "t"));
  unnamed->Name = "";
  EXPECT_FALSE(unnamed->IsBlockedInTag(&player, "t"));
}

TEST(Rule, LookupByNameTakesTheFirstMatch) {
  auto topic = MakeTopic("t");
  // No rules have been assigned to the topic yet, and the lookup answers null.
  EXPECT_EQ(model::ModelHelper::GetRuleByName(*topic, "a"), nullptr);
  auto first = std::make_shared<model::DefaultRule>();
  first->Name = "a";
  auto second = std::make_shared<model::DefaultRule>();
  second->Name = "a";
  auto unnamed = std::make_shared<model::DefaultRule>();
  // The unnamed rule stands first, so a lookup of "a" has to pass over it, and two rules share the
  // name to show which one is taken.
  topic->Rules = std::vector<std::shared_ptr<model::Rule>>{unnamed, first, second};
  EXPECT_EQ(model::ModelHelper::GetRuleByName(*topic, "a"), first);
  // Asking without a name finds the rule that has none; it does not mean any rule.
  EXPECT_EQ(model::ModelHelper::GetRuleByName(*topic, std::nullopt), unnamed);
  // Names are compared with their case.
  EXPECT_EQ(model::ModelHelper::GetRuleByName(*topic, "A"), nullptr);
}

// ---- reader

TEST(RuleReader, ChoosesTheKindByExactType) {
  struct Case {
    const char* rule;
    // A reference because type_info cannot be copied; the objects typeid refers to live until the
    // program ends.
    const std::type_info& kind;
  };
  // A type in the wrong case, a null type and a missing type all fall back to DefaultRule. So do
  // AND and NOT, even with their data present, which means a document read this way yields no
  // logical rules.
  const Case cases[] = {
      {R"({"Type":"MatchKeyWords"})", typeid(model::RuleMatchKeyWords)},
      {R"({"Type":"matchkeywords"})", typeid(model::DefaultRule)},
      {R"({"Type":"MatchSentence"})", typeid(model::RuleMatchSentence)},
      {R"({"Type":"GestureRecord"})", typeid(model::RuleGestureRecord)},
      {R"({"Type":"GestureSimilarity","Data":"{}"})", typeid(model::RuleGestureSimilarity)},
      {R"({"Type":"AND","Data":"[\"a\"]"})", typeid(model::DefaultRule)},
      {R"({"Type":"NOT","RuleName":"a"})", typeid(model::DefaultRule)},
      {R"({"Type":null})", typeid(model::DefaultRule)},
      {R"({})", typeid(model::DefaultRule)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    const auto doc = model_test::ReadDocument(model_test::DocumentWithTags(std::string(R"([{"Id":"t","Rules":[)") +
                                                                            c.rule + "]}]"));
    // Bound as a reference to the object and not as a pointer, because typeid gives the actual
    // class only for an expression of a polymorphic class type.
    const auto& rule = *doc.Experience->Worlds->at(0)->Topics->at(0)->Rules->at(0);
    EXPECT_EQ(typeid(rule), c.kind);
  }
}

// Data is a string that itself holds JSON, so three rows are strings whose content is not a
// keyword object, and the last is a real null. The KeyWords object beside it is bait: its word and
// its score of 3 must not be taken over.
TEST(RuleReader, KeywordDataThatDoesNotReadGivesAnEmptySet) {
  for (const char* data : {R"("not json")", R"("null")", R"("[1,2]")", "null"}) {
    SCOPED_TRACE(data);
    const auto doc = model_test::ReadDocument(model_test::DocumentWithTags(
        std::string(R"([{"Id":"t","Rules":[{"Type":"MatchKeyWords","KeyWords":{"Words":["x"],"MinimalScore":3},"Data":)") +
        data + "}]}]"));
    auto rule = std::dynamic_pointer_cast<model::RuleMatchKeyWords>(doc.Experience->Worlds->at(0)->Topics->at(0)->Rules->at(0));
    // An assertion that ends the test, since the next lines dereference the pointer.
    ASSERT_NE(rule, nullptr);
    EXPECT_FALSE(rule->KeyWords.Words);
    EXPECT_EQ(rule->KeyWords.MinimalScore, 0);
  }
}

// Reads the fixture, writes it, reads that text again and compares the rules of the third tag in
// the first world, so whatever the writer drops shows up as a difference.
TEST(RuleReader, WrittenRulesReadBackWithKindNameModeDataAndActions) {
  const auto doc = model_test::ReadDocument(model_test::ReadFixture("objects-speech-scores.json"));
  const auto again = model_test::ReadDocument(js::Write(doc));
  const auto& before = *doc.Experience->Worlds->at(0)->Topics->at(2)->Rules;
  const auto& after = *again.Experience->Worlds->at(0)->Topics->at(2)->Rules;
  // Has to stop the test on a mismatch, because the loop uses one index for both lists.
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(i);
    // Compares the classes of the objects, which Type alone would not prove: an unrecognized type
    // also reads as a DefaultRule.
    EXPECT_EQ(typeid(*before[i]), typeid(*after[i]));
    EXPECT_EQ(before[i]->Type(), after[i]->Type());
    EXPECT_EQ(before[i]->Name, after[i]->Name);
    EXPECT_EQ(before[i]->Mode, after[i]->Mode);
    EXPECT_EQ(before[i]->Data, after[i]->Data);
    ASSERT_EQ(before[i]->Actions.has_value(), after[i]->Actions.has_value());
    if (!before[i]->Actions) continue;
    for (std::size_t k = 0; k < before[i]->Actions->size(); ++k) {
      EXPECT_EQ(typeid(*before[i]->Actions->at(k)), typeid(*after[i]->Actions->at(k)));
    }
  }
}

// ---- text operations

TEST(StringHelpers, RemoveDiacriticsTurnsApostrophesIntoSpacesAndDropsAccents) {
  // Some inputs are spelled as UTF-8 bytes so that an editor cannot swap a combining accent for
  // the precomposed letter. The invalid byte comes out as the three bytes of U+FFFD, the
  // replacement character.
  const std::pair<const char*, const char*> cases[] = {
      {"Le Café.", "Le Cafe."},
      {"l'eau", "l eau"},
      {"Ça déjà naïve façade", "Ca deja naive facade"},
      {"e\xCC\x81t\xC3\xA9", "ete"},                 // combining accent and precomposed
      {"\xCE\xAC\xCF\x81\xCE\xB1", "\xCE\xB1\xCF\x81\xCE\xB1"},  // Greek tonos
      {"\xEF\xAC\x81", "\xEF\xAC\x81"},              // compatibility ligature kept
      {"bad\xFF", "bad\xEF\xBF\xBD"},                // invalid byte
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(model::StringHelpers::RemoveDiacritics(in), out) << in;
  // Heard text also loses its full stops and its capitals. Reference text keeps the stop, as the
  // next check shows, and the two forms can therefore differ on the last word of a sentence.
  EXPECT_EQ(model::StringHelpers::NormalizeHeard("Le CAFÉ. Noël"), "le cafe noel");
  EXPECT_EQ(model::StringHelpers::NormalizeReference("Hello World."), "hello world.");
  // Two spaces in a row and a trailing space each give an empty word.
  EXPECT_EQ(model::StringHelpers::SplitWords("a  b "), std::vector<std::string>({"a", "", "b", ""}));
}

// The first argument is the heard text, the second the reference. "Hello world." as reference
// keeps the word "world.", which the heard "world" does not equal, so the count is 1. With the
// stop on the heard side it is removed and both words match.
TEST(StringHelpers, CommonWordsAreCountedOnce) {
  using model::StringHelpers::MatchingString;
  EXPECT_EQ(MatchingString(std::string("red red red"), "red"), 1.0f);
  EXPECT_EQ(MatchingString(std::string("hello world"), "Hello world."), 1.0f);
  EXPECT_EQ(MatchingString(std::string("Hello World."), "hello world"), 2.0f);
  // No heard text counts as no common words.
  EXPECT_EQ(MatchingString(std::nullopt, "anything"), 0.0f);
}

// ---- keyword rule

struct KeywordCase {
  std::vector<std::string> words;
  // The score has to reach this number, so 0 or less is met even when nothing was heard.
  int minimal;
  std::optional<std::string> heard;
  bool valid;
};

// The score counts keywords that begin some heard word. The list is not reduced first: "rouge"
// given twice scores 2 against one heard "rouge". Heard "l'eau" becomes "l" and "eau", so the
// keyword "l'eau" fails where "eau" matches, and "etc." fails because the heard text loses its
// stop. An empty keyword begins any word.
TEST(RuleMatchKeyWords, ScoresKeywordsThatPrefixHeardWords) {
  const KeywordCase cases[] = {
      {{"cafe"}, 1, "Le Café.", true},
      {{"rouge", "rouge"}, 2, "rouge", true},
      {{"rouge", "vert"}, 2, "rouge bleu", false},
      {{"l'eau"}, 1, "l'eau", false},
      {{"eau"}, 1, "l'eau", true},
      {{"etc."}, 1, "etc.", false},
      {{"VERT"}, 1, "le vert", true},
      {{"rouge"}, 1, "ROUGEÂTRE", true},
      {{"café"}, 1, "cafe", true},
      {{""}, 1, "anything", true},
      {{}, 0, "", true},
      {{"x"}, 0, std::nullopt, true},
      {{"x"}, 1, std::nullopt, false},
      {{"x"}, -1, "y", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.heard.value_or("<none>") + " / " + std::to_string(c.minimal));
    model::RuleMatchKeyWords rule;
    rule.KeyWords.Words = c.words;
    rule.KeyWords.MinimalScore = c.minimal;
    FakeTopicScript mic(MakeTopic("mic", TT::Mic));
    mic.SetResult(c.heard);
    EXPECT_EQ(rule.IsValid(&mic), c.valid);
    // The same answer is expected from the keyword set directly, so the rule adds no condition of
    // its own on a microphone tag.
    EXPECT_EQ(rule.KeyWords.AreMatchedBy(c.heard), c.valid);
  }
}

// Of "one two three four" the words two, three and four are tested, so the keyword "one" scores 0.
// A shorter text is used whole, and a missing one scores 0, which passes for a minimum of 0 but
// not for 1.
TEST(RuleMatchKeyWords, LiveRuleTestsTheLastThreeWordsOfThePartialText) {
  struct Case {
    std::optional<std::string> live;
    const char* keyword;
    int minimal;
    bool valid;
  };
  const Case cases[] = {
      {"one two three four", "two", 1, true},
      {"one two three four", "four", 1, true},
      {"one two three four", "one", 1, false},
      {"four", "four", 1, true},
      {std::nullopt, "x", 1, false},
      {std::nullopt, "x", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.live.value_or("<none>") + " ~ " + c.keyword);
    model::RuleMatchKeyWords rule;
    // The mode is what switches the rule from the final text to the partial one.
    rule.Mode = "Live";
    rule.KeyWords.Words = std::vector<std::string>{c.keyword};
    rule.KeyWords.MinimalScore = c.minimal;
    FakeTopicScript mic(MakeTopic("mic", TT::Mic));
    mic.SetLive(c.live);
    mic.SetResult("one");  // the final text is not what a live rule tests
    EXPECT_EQ(rule.IsValid(&mic), c.valid);
  }
}

TEST(SpeechRules, OnAnotherTagTheyLogAndAreNotValid) {
  engine::Log::Capture log;
  FakeTopicScript door(MakeTopic("door"));
  model::RuleMatchKeyWords keywords;
  EXPECT_FALSE(keywords.IsValid(&door));
  model::RuleMatchSentence sentence;
  // Needed for the sentence rule to look at the tag at all; with no reference it would be valid
  // before that point.
  sentence.Data = "hello";
  EXPECT_FALSE(sentence.IsValid(&door));
  // One error from each of the two rules, logged by IsValid itself.
  EXPECT_EQ(log.Count(engine::Log::Level::Error), 2u);
  EXPECT_TRUE(log.Contains("Mic Rule attached to a non mic topic"));
  // Without a reference the sentence rule is valid at once, whatever the tag.
  sentence.Data.reset();
  EXPECT_TRUE(sentence.IsValid(&door));
}

// The share of reference words that were heard must be greater than 0.6, not equal to it. Three of
// five is exactly 0.6 and fails, four of five passes; likewise six and seven of ten. Word order
// does not matter, and repeated heard words count once. "Hello world." fails at one of two because
// of its stop.
TEST(RuleMatchSentence, NeedsMoreThanSixTenthsOfTheReferenceWords) {
  struct Case {
    const char* reference;
    const char* heard;
    bool valid;
  };
  const Case cases[] = {
      {"the red apple is here", "the red apple", false},
      {"the red apple is here", "the red apple is", true},
      {"a b c d e f g h i j", "a b c d e f", false},
      {"a b c d e f g h i j", "a b c d e f g", true},
      {"one two three", "one", false},
      {"one two three", "three two", true},
      {"Hello world.", "hello world", false},
      {"red", "red red red", true},
      {"Le Café est chaud", "le cafe est", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.reference) + " <- " + c.heard);
    model::RuleMatchSentence rule;
    rule.Data = c.reference;
    FakeTopicScript mic(MakeTopic("mic", TT::Mic));
    mic.SetResult(std::string(c.heard));
    EXPECT_EQ(rule.IsValid(&mic), c.valid);
  }
}

// ---- logical rules

TEST(RulesLogic, CombineTheNamedRulesOfTheSameTag) {
  auto topic = MakeTopic("t");
  auto yes = WithActions(std::make_shared<model::DefaultRule>(), "yes");
  // Left without actions, so this rule is found by name but is not valid.
  auto no = std::make_shared<model::DefaultRule>();
  no->Name = "no";
  topic->Rules = std::vector<std::shared_ptr<model::Rule>>{yes, no};
  FakeTopicScript tag(topic);

  // Takes any rule that has RuleNames, and returns the concrete pointer, which then converts to
  // the base pointer of the table.
  auto make = [](auto rule, std::vector<std::string> names) {
    rule->RuleNames = std::move(names);
    return rule;
  };
  using namespace model::RulesLogic;
  // With no names AND and XOR are valid and OR is not. A missing name makes AND and OR invalid, OR
  // even when another named rule is valid. In these rows XOR is valid for zero or two valid rules
  // and not for one, and a name given twice counts twice.
  const std::pair<std::shared_ptr<model::Rule>, bool> cases[] = {
      {make(std::make_shared<RuleAND>(), {}), true},
      {make(std::make_shared<RuleAND>(), {"yes", "yes"}), true},
      {make(std::make_shared<RuleAND>(), {"yes", "no"}), false},
      {make(std::make_shared<RuleAND>(), {"yes", "missing"}), false},
      {make(std::make_shared<RuleOR>(), {}), false},
      {make(std::make_shared<RuleOR>(), {"no", "yes"}), true},
      {make(std::make_shared<RuleOR>(), {"yes", "missing"}), false},
      {make(std::make_shared<RuleXOR>(), {}), true},
      {make(std::make_shared<RuleXOR>(), {"yes"}), false},
      {make(std::make_shared<RuleXOR>(), {"yes", "yes"}), true},
      {make(std::make_shared<RuleXOR>(), {"yes", "no"}), false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].first->IsValid(&tag), cases[i].second) << i;

  RuleNOT notRule;
  notRule.RuleName = "no";
  EXPECT_TRUE(notRule.IsValid(&tag));
  notRule.RuleName = "yes";
  EXPECT_FALSE(notRule.IsValid(&tag));
  // A missing rule does not count as an invalid one to be negated: NOT is then not valid either.
  notRule.RuleName = "missing";
  EXPECT_FALSE(notRule.IsValid(&tag));

  // The names can also come from Data as a JSON array of strings, but not until LoadRuleNames is
  // called.
  RuleAND fromData;
  fromData.Data = R"(["yes","no"])";
  fromData.LoadRuleNames();
  EXPECT_EQ(fromData.RuleNames, std::vector<std::string>({"yes", "no"}));
  // The three texts fail at different points: not JSON, JSON but not an array, and an array whose
  // element is not a string.
  for (const char* bad : {"not json", R"({"a":1})", "[1]"}) {
    fromData.Data = bad;
    EXPECT_THROW(fromData.LoadRuleNames(), std::invalid_argument) << bad;
  }
  // Missing data is an error as well, not an empty list of names.
  fromData.Data.reset();
  EXPECT_THROW(fromData.LoadRuleNames(), std::invalid_argument);
}

// ---- gesture rules

TEST(GestureRules, OnAnotherTagTheyLogAndAreNotValid) {
  engine::Log::Capture log;
  FakeTopicScript mic(MakeTopic("mic", TT::Mic));
  model::RuleGestureRecord record;
  EXPECT_FALSE(record.IsValid(&mic));
  EXPECT_TRUE(log.Contains("Gesture Rule attached to a non 3Dobject topic"));
  // A null tag is answered with false instead of being dereferenced.
  EXPECT_FALSE(record.IsValid(nullptr));
  // A record rule without data loads without an error and falls back to a default model name.
  record.LoadSettings();
  EXPECT_EQ(record.ModelName(), "NewRecordedGesture");
  model::RuleGestureSimilarity similarity;
  // An empty object is valid data, and every setting checked below comes from its default.
  similarity.Data = "{}";
  similarity.LoadSettings();
  EXPECT_EQ(similarity.Settings().Name, "Undefined");
  EXPECT_FLOAT_EQ(similarity.Settings().Treshold, 0.75f);
  EXPECT_TRUE(similarity.Settings().UseRotation);
  // Data that is not an object throws instead of falling back to the defaults, including the text
  // "null".
  for (const char* bad : {"null", "[1]", "nope"}) {
    similarity.Data = bad;
    EXPECT_THROW(similarity.LoadSettings(), std::invalid_argument) << bad;
  }
}

// ---- actions

class Actions : public testing::Test {
 protected:
  // Sets up the ways a lookup can end: "target" is found, "gone" is registered but marked
  // destroyed, and "missing" in the tables below is not registered at all.
  void SetUp() override {
    player.scripts = {{"holder", &holder}, {"target", &target}, {"gone", &gone}, {"engine", &engine}};
    player.destroyed = {"gone"};
    auto model = std::make_shared<model::Object3DResource>();
    model->Name = "engine-model";
    // The one animation the engine model knows; the row asking for "jump" fails against this list.
    model::ResourceAnimationConfiguration spin;
    spin.Id = "spin";
    model->AnimationConfigurations = std::vector<model::ResourceAnimationConfiguration>{spin};
    player.media["engine-model"] = model;
    // A plain Resource and not an Object3DResource, so a 3D tag that names it can be refused for
    // its media.
    auto picture = std::make_shared<model::Resource>();
    picture->Name = "picture";
    player.media["picture"] = picture;
    // Media ids whose model object exists in the scene. This is separate from the media table, so
    // a model can be known without having an object.
    player.objects = {"engine-model"};
  }

  // Static because it runs while the fixture's members are still being initialized. It makes a
  // real Object3DTag, since a Topic that merely has the Object3D type is not accepted as an
  // animation target.
  static std::shared_ptr<Topic> EngineTag() {
    auto t = std::make_shared<model::Object3DTag>();
    t->Id = "engine";
    t->Media = "engine-model";
    return t;
  }

  // Declared before the scripts that take its address, so it is built first and destroyed last.
  FakePlayer player;
  FakeTopicScript holder{MakeTopic("holder"), &player};
  FakeTopicScript target{MakeTopic("target"), &player};
  FakeTopicScript gone{MakeTopic("gone"), &player};
  FakeTopicScript engine{EngineTag(), &player};
};

TEST_F(Actions, BasicActionsDriveTheHolderTheTargetOrThePlayer) {
  struct Case {
    std::shared_ptr<model::BasicActionRule> action;
    std::optional<std::string> data;
    // The calls expected on each fake; an empty list means it must not be touched at all.
    std::vector<std::string> holderCalls, targetCalls, playerCalls;
  };
  // ChangeWorld goes to the script that holds the rule, the topic actions to the script named by
  // Data, and restarting and unblocking to the player. Unblocking passes the holder's id along
  // with the rule name. A missing, destroyed or absent target is skipped quietly, and the unknown
  // action does nothing even though its target exists.
  const Case cases[] = {
      {std::make_shared<model::ActionRuleChangeWorld>(), "w2", {"ChangeWorld w2"}, {}, {}},
      {std::make_shared<model::ActionRuleTriggerTopic>(), "target", {}, {"Trigger default"}, {}},
      {std::make_shared<model::ActionRuleStartTopic>(), "target", {}, {"StartTopic sound"}, {}},
      {std::make_shared<model::ActionRuleKillTopic>(), "target", {}, {"Die"}, {}},
      {std::make_shared<model::ActionRuleTriggerTopic>(), "missing", {}, {}, {}},
      {std::make_shared<model::ActionRuleStartTopic>(), "gone", {}, {}, {}},
      {std::make_shared<model::ActionRuleKillTopic>(), std::nullopt, {}, {}, {}},
      {std::make_shared<model::ActionRuleRestartExperience>(), std::nullopt, {}, {}, {"Restart"}},
      {std::make_shared<model::ActionRuleUnblockRule>(), "gate", {}, {}, {"UnblockRules holder gate"}},
      {std::make_shared<model::ActionRuleUnknown>(), "target", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action->Type() + " " + c.data.value_or("<none>"));
    // The fakes are shared by all rows, so the calls of the row before must be removed first.
    holder.calls.clear();
    target.calls.clear();
    gone.calls.clear();
    player.calls.clear();
    c.action->Data = c.data;
    EXPECT_NO_THROW(c.action->StartAction(holder));
    EXPECT_EQ(holder.calls, c.holderCalls);
    EXPECT_EQ(target.calls, c.targetCalls);
    EXPECT_TRUE(gone.calls.empty());
    EXPECT_EQ(player.calls, c.playerCalls);
  }
  // Without a running experience the lookups find nothing.
  FakeTopicScript alone(MakeTopic("alone"));
  model::ActionRuleKillTopic kill;
  kill.Data = "target";
  EXPECT_NO_THROW(kill.StartAction(alone));
}

TEST_F(Actions, AnimationPlaysTheConfigurationOrReportsWhyNot) {
  auto plainObjectTag = MakeTopic("plain", TT::Object3D);  // not read as a 3D object tag
  plainObjectTag->Media = "engine-model";
  FakeTopicScript plain(plainObjectTag, &player);
  // The player keeps a plain pointer to this local script, so the script has to stay alive for the
  // calls below.
  player.scripts["plain"] = &plain;
  auto pictureTag = std::make_shared<model::Object3DTag>();
  pictureTag->Id = "picture-tag";
  pictureTag->Media = "picture";
  FakeTopicScript picture(pictureTag, &player);
  player.scripts["picture-tag"] = &picture;
  auto unloaded = std::make_shared<model::Object3DTag>();
  unloaded->Id = "unloaded";
  unloaded->Media = "engine-model";

  struct Case {
    std::optional<std::string> tag, configuration;
    const char* exception;  // null: played
  };
  // A tag id that is missing, absent or names something other than a 3D object tag gives the same
  // message. With no id at all the message has two spaces where it would stand. The last two rows
  // get past the tag and fail at its media and at the configuration id.
  const Case cases[] = {
      {"engine", "spin", nullptr},
      {"missing", "spin", "3DTag with id missing not found"},
      {std::nullopt, "spin", "3DTag with id  not found"},
      {"target", "spin", "3DTag with id target not found"},
      {"plain", "spin", "3DTag with id plain not found"},
      {"picture-tag", "spin", "Invalid media in animation rule topic: picture"},
      {"engine", "jump", "Couldn't find animation configuration with Id jump"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag.value_or("<none>") + " " + c.configuration.value_or(""));
    player.exceptions.clear();
    engine.calls.clear();
    model::AnimationActionRule action;
    action.Targeted3DTagId = c.tag;
    action.AnimationConfigurationId = c.configuration;
    // Failures reach the player as recorded exceptions; StartAction itself must not throw.
    EXPECT_NO_THROW(action.StartAction(holder));
    if (c.exception) {
      EXPECT_EQ(player.exceptions, std::vector<std::string>{c.exception});
      EXPECT_TRUE(engine.calls.empty());
    } else {
      EXPECT_TRUE(player.exceptions.empty());
      EXPECT_EQ(engine.calls, std::vector<std::string>{"Play spin"});
    }
  }
  // The model object is gone.
  player.objects.clear();
  player.exceptions.clear();
  model::AnimationActionRule action;
  action.Targeted3DTagId = "engine";
  action.AnimationConfigurationId = "spin";
  action.StartAction(holder);
  EXPECT_EQ(player.exceptions, std::vector<std::string>{"Couldn't find instantiated object for mediaId engine-model"});
  EXPECT_TRUE(engine.calls.empty());
}

}  // namespace
