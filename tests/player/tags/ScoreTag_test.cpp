// The score panel: which counters a template keeps, their "value/total" texts, the refresh at
// the tag's activation, its size and the refusal of a style without a panel.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "player/PlayerFixture.h"
#include "player/tags/ScoreTag.h"
#include "player/tags/TagBehaviours.h"

namespace {

using player::ScoreTag;

// Builds a one-panel experience around the "score" topic. The topics "other" and "third" are the
// two IsStarable ones and "s" and "s2" the two worlds, so the tests expect 2 for both totals. With
// panelStyle false the style holds only a Caption, which leaves the score topic without a panel to
// draw.
std::shared_ptr<model::ExperienceEssentials> ScoreDocument(bool stars, bool scenes, bool tags, bool panelStyle = true) {
  auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  std::string text = R"({"experience":{"id":"exp-score","Worlds":[
    {"Id":"s","Type":"Void","Topics":[{"Id":"score","Type":"Special","Kind":"Score","HasBubble":true,
       "IsTransparent":true,"Size":"2,1,0",
       "Style":)" + std::string(panelStyle ? R"({"Panel":{"BackgroundColor":"#336699","Title":{"Font":{"FontSize":10}}}})"
                                           : R"({"Caption":{}})") + R"(,
       "SpecialAttributs":{"ShowStars":)" + b(stars) + R"(,"ShowScenes":)" + b(scenes) + R"(,"ShowTags":)" + b(tags) +
                     R"(}},{"Id":"other","Type":"Info","HasBubble":true,"IsStarable":true},
       {"Id":"third","Type":"Info","HasBubble":true,"IsStarable":true},
       {"Id":"door","Type":"Door","HasBubble":true,"ToDestination":{"Type":"Scene","Scene":"s2"}}]},
    {"Id":"s2","Type":"Void","Topics":[]}]},
    "resourceManifest":{"resources":{}}})";
  return std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(text));
}

// Launches score documents through the player fixture and reads the panel back as text. Draw sets
// tag, and it points into the world launched last.
class Score : public player_test::PlayerTest {
 protected:
  // Returns null when no ScoreTag was drawn under the topic's content, so callers check the result
  // before use. The tag and its content must exist even then, since both are dereferenced here.
  ScoreTag* Draw(std::shared_ptr<model::ExperienceEssentials> doc) {
    Launch(std::move(doc));
    tag = Tag("score");
    return tag->content->GetComponentInChildren<ScoreTag>();
  }
  // Lets one test launch several documents by running the fixture's own tear-down and set-up
  // between them. Pointers taken before the call belong to the old world, and tag stays stale
  // until the next Draw.
  void Fresh() {
    TearDown();
    SetUp();
    host.playing = true;
  }
  // The counters left on the panel and their texts.
  // "value/total" with the experience's totals in place of S (stars), W (worlds) and T (tags).
  std::set<std::string> Expected(const std::set<std::string>& patterns) const {
    std::set<std::string> out;
    for (std::string p : patterns) {
      // The search for the letter starts at the space, because the counter names hold the same
      // capitals: in "WonStar 0/S" the S of "Star" must stay. With two stars the result is
      // "WonStar 0/2". A pattern without a space comes out unchanged.
      for (auto [key, total] : {std::pair{'S', exp->TotalStar}, {'W', exp->TotalScenes}, {'T', exp->TotalTags}})
        if (auto at = p.find(key, p.find(' ')); at != std::string::npos) p.replace(at, 1, std::to_string(total));
      out.insert(p);
    }
    return out;
  }
  static std::set<std::string> Counters(const ScoreTag& s) {
    std::set<std::string> out;
    // Inactive slots are included. Slots the template dropped can still hang in the tree until the
    // end of the frame, so those with a requested destruction are skipped.
    for (auto* slot : s.sceneObject()->GetComponentsInChildren<player::ScoreTagContent>(true))
      if (!slot->sceneObject()->destroyRequested()) out.insert(slot->sceneObject()->name + " " + slot->score->text());
    return out;
  }
  player::TopicScript* tag = nullptr;
};

TEST_F(Score, TheTemplateKeepsTheAskedCountersWithTheirTotals) {
  struct Case {
    bool stars, scenes, tags;
    // The slots that must survive, by object name. The world counter sits in DiscoveredScene2 only
    // when stars and worlds are asked for without tags; the other combinations keep
    // DiscoveredScene1.
    std::set<std::string> counters;
  } cases[] = {
      // Values once started: no star or activation yet, the first world discovered, the totals
      // of the whole experience (the panel was prepared before the second world was counted).
      {true, false, false, {"WonStar 0/S"}},
      {false, true, false, {"DiscoveredScene1 1/W"}},
      {false, false, true, {"ActivatedTag 0/T"}},
      {true, true, false, {"WonStar 0/S", "DiscoveredScene2 1/W"}},
      {true, false, true, {"WonStar 0/S", "ActivatedTag 0/T"}},
      {false, true, true, {"DiscoveredScene1 1/W", "ActivatedTag 0/T"}},
      {true, true, true, {"WonStar 0/S", "DiscoveredScene1 1/W", "ActivatedTag 0/T"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stars << c.scenes << c.tags);
    auto* score = Draw(ScoreDocument(c.stars, c.scenes, c.tags));
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->ScoreAmount, static_cast<int>(c.counters.size()));
    // The totals are checked on their own because Expected takes them from the same experience: a
    // wrong total would otherwise appear on both sides of the comparison and pass.
    EXPECT_EQ(exp->TotalStar, 2);
    EXPECT_EQ(exp->TotalScenes, 2);
    EXPECT_GT(exp->TotalTags, 0);
    EXPECT_EQ(Counters(*score), Expected(c.counters));
    // The panel's background colour at the transparency's opacity; counters in black by default.
    EXPECT_NEAR(score->background->color().b, 0x99 / 255.0f, 1e-3);
    EXPECT_NEAR(score->background->color().a, 0.7f, 1e-4);
    for (auto* slot : score->sceneObject()->GetComponentsInChildren<player::ScoreTagContent>(true))
      EXPECT_EQ(slot->score->color(), engine::Color(0, 0, 0, 1));
    // Also runs after the last case, so the fixture's final tear-down meets a freshly set-up
    // world.
    Fresh();
  }
}

TEST_F(Score, ValuesRefreshWhenTheTagActivates) {
  auto* score = Draw(ScoreDocument(true, false, true));
  ASSERT_NE(score, nullptr);
  Click("other");  // an activation elsewhere: the panel keeps what it showed
  // Shows that the experience's count has moved on while the panel still reads 0, so the unchanged
  // text below is not just an unchanged value.
  EXPECT_GE(exp->ActivatedTags, 1);
  EXPECT_EQ(Counters(*score), Expected({"WonStar 0/S", "ActivatedTag 0/T"}));
  // Written straight into the experience, so the panel can learn of it only by reading the value
  // again at its own activation.
  exp->WonStar = 2;
  Click("score");
  // The activated count is read after the click, so the expectation holds whatever the click on
  // the panel itself adds to it.
  EXPECT_EQ(Counters(*score),
            Expected({"WonStar 2/S", "ActivatedTag " + std::to_string(exp->ActivatedTags) + "/T"}));
}

TEST_F(Score, SizeFollowsTheTitleFontAndTheTagSize) {
  auto* score = Draw(ScoreDocument(true, true, false));
  ASSERT_NE(score, nullptr);
  // Drawn with title font size 10 and a 2 x 1 tag.
  EXPECT_NEAR(score->canvas->localScale().x, 10 * 0.0025f / 10, 1e-6);
  // The tag size stretches the canvas rectangle and the font size sets its scale: 2 x 1 gives
  // twice the template's width and once its height.
  EXPECT_EQ(score->canvas->sizeDelta(), engine::Vector2(ScoreTag::TemplateWidth * 2, ScoreTag::TemplateHeight));
  // Returns the size in scene units. Font size 20 gives a scale of 20 * 0.0025 / 10 = 0.005, and a
  // 1 x 1 tag leaves the template's own width and height to be multiplied by it.
  const engine::Vector2 world = score->SetSizePos(20, 1, 1);
  EXPECT_NEAR(world.x, ScoreTag::TemplateWidth * 0.005f, 1e-5);
  EXPECT_NEAR(world.y, ScoreTag::TemplateHeight * 0.005f, 1e-5);
}

TEST_F(Score, AStyleWithoutPanelOrNoCounterLeavesNoContent) {
  // Stars are asked for here, so the missing panel style alone keeps the content empty. The second
  // document has the style but asks for no counter.
  EXPECT_EQ(Draw(ScoreDocument(true, false, false, false)), nullptr);
  Fresh();
  EXPECT_EQ(Draw(ScoreDocument(false, false, false)), nullptr);
}

TEST(ScoreTagContent, ReplacesEveryCountBeforeASlash) {
  // Has to exist before the first scene object, as this test does not use the player fixture.
  engine::Engine e;
  auto* o = engine::SceneObject::Create("slot");
  auto* slot = o->AddComponent<player::ScoreTagContent>();
  auto* text = engine::SceneObject::Create("t", &o->transform())->AddComponent<engine::Text>();
  slot->score = text;
  // The template's placeholder letters: Init turns the part before the slash into 0 and the part
  // after it into the total, leaving the label alone.
  text->set_text("Stars: m/n");
  slot->Init(12, engine::Color(1, 0, 0, 1), "");
  EXPECT_EQ(text->text(), "Stars: 0/12");
  slot->UpdateValue(7);
  EXPECT_EQ(text->text(), "Stars: 7/12");
  // Going from one digit to two shows that the whole number is replaced, not a single character.
  slot->UpdateValue(10);
  EXPECT_EQ(text->text(), "Stars: 10/12");
  // The value stays at 10 although the total is now smaller; neither number is clamped to the
  // other.
  slot->UpdateTotal(3);
  EXPECT_EQ(text->text(), "Stars: 10/3");
  EXPECT_EQ(text->color(), engine::Color(1, 0, 0, 1));
}

}  // namespace
