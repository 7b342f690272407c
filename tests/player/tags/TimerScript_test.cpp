// The timer tag's countdown on the engine's fixed-step clock: its text each second, the trigger
// at zero, a restart while it runs, and its start and stop with the tag's activation.
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/Animator.h"
#include "engine/ui/Text.h"
#include "player/PlayerFixture.h"
#include "player/tags/TagBehaviours.h"
#include "player/tags/TimerScript.h"

namespace {

using player::TimerScript;

std::shared_ptr<model::ExperienceEssentials> TimerDocument(int durationMs) {
  std::string text = R"({"experience":{"id":"exp-timer","Worlds":[
    {"Id":"t","Type":"Void","Topics":[{"Id":"timer","Type":"Special","Kind":"Timer","IsOpened":true,
       "Color":"#ff0000","SpecialAttributs":{"Duration":)" + std::to_string(durationMs) + R"(}}]}]},
    "resourceManifest":{"resources":{}}})";
  return std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(text));
}

class Timer : public player_test::PlayerTest {
 protected:
  TimerScript* Start(int durationMs) {
    Launch(TimerDocument(durationMs));
    tag = Tag("timer");
    return tag->content->GetComponentInChildren<TimerScript>();
  }
  void Seconds(float s) { Step(static_cast<int>(s / kDt + 0.5f)); }
  bool Activated() { return tag->anim()->GetBool("isActivated"); }
  player::TopicScript* tag = nullptr;
};

TEST(TimerFormat, MinutesAndSecondsWithLeadingZeros) {
  struct Case {
    int seconds;
    const char* text;
  } cases[] = {{0, "00:00"}, {5, "00:05"}, {65, "01:05"}, {600, "10:00"}, {3599, "59:59"}};
  for (const auto& c : cases) EXPECT_EQ(TimerScript::Format(c.seconds), c.text) << c.seconds;
}

TEST_F(Timer, CountsDownEachSecondAndTriggersItsTagAtZero) {
  auto* timer = Start(65000);
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->secLength, 65);
  ASSERT_TRUE(Activated());  // opened by the author: activated at start
  Step(2);
  EXPECT_EQ(timer->shownText(), "01:05");
  ASSERT_TRUE(timer->textObject.alive());
  EXPECT_EQ(timer->textObject->text(), "01:05");
  Seconds(1);
  EXPECT_EQ(timer->shownText(), "01:04");
  Seconds(62);
  EXPECT_EQ(timer->shownText(), "00:02");
  Seconds(1.5f);
  EXPECT_EQ(timer->shownText(), "00:01");
  EXPECT_FALSE(timer->HasCompleted);
  Seconds(1);
  EXPECT_TRUE(timer->HasCompleted);
  EXPECT_EQ(timer->shownText(), "00:00");
  // Triggered as the learner would: the timer tag's activation flips.
  EXPECT_FALSE(Activated());
  Seconds(3);
  EXPECT_EQ(timer->shownText(), "00:00");
  EXPECT_TRUE(timer->HasCompleted);
}

TEST_F(Timer, UnderASecondTriggersAtTheFirstStep) {
  auto* timer = Start(999);
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->secLength, 0);
  Step(2);
  EXPECT_TRUE(timer->HasCompleted);
  EXPECT_EQ(timer->shownText(), "00:00");
  EXPECT_FALSE(Activated());
}

TEST_F(Timer, StartingAgainWhileItRunsRestartsTheCount) {
  auto* timer = Start(10000);
  ASSERT_NE(timer, nullptr);
  Step(2);
  Seconds(4);
  EXPECT_EQ(timer->shownText(), "00:06");
  timer->StartTimer();
  EXPECT_EQ(timer->shownText(), "00:10");
  // One countdown: one second off per second, not two.
  Seconds(1);
  EXPECT_EQ(timer->shownText(), "00:09");
  Seconds(8.5f);
  EXPECT_FALSE(timer->HasCompleted);
  Seconds(1);
  EXPECT_TRUE(timer->HasCompleted);
}

TEST_F(Timer, DeactivatingTheTagStopsTheCountdown) {
  auto* timer = Start(5000);
  ASSERT_NE(timer, nullptr);
  Step(2);
  Seconds(1);
  EXPECT_EQ(timer->shownText(), "00:04");
  tag->Trigger(false);  // the learner closes it
  Step(2);
  Seconds(10);
  EXPECT_EQ(timer->shownText(), "00:04");
  EXPECT_FALSE(timer->HasCompleted);
  tag->Trigger(false);  // and opens it again: a fresh count
  Step(2);
  EXPECT_EQ(timer->shownText(), "00:05");
}

}  // namespace

namespace {

// A timer behind its bubble, as authors place them: the click on the bubble starts the count,
// which ends at 00:00 with the tag completed.
TEST_F(Timer, ABubbleClickStartsTheCountdownToItsEnd) {
  std::string text = R"({"experience":{"id":"exp-timer","Worlds":[
    {"Id":"t","Type":"Void","Topics":[{"Id":"timer","Type":"Special","Kind":"Timer","HasBubble":true,
       "Color":"#ff0000","SpecialAttributs":{"Duration":5000}}]}]},
    "resourceManifest":{"resources":{}}})";
  Launch(std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(text)));
  tag = Tag("timer");
  auto* timer = tag->content->GetComponentInChildren<TimerScript>(true);
  ASSERT_NE(timer, nullptr);
  Click("timer", 3);
  EXPECT_EQ(timer->shownText(), "00:05");
  Seconds(2);
  EXPECT_EQ(timer->shownText(), "00:03");
  EXPECT_GT(tag->content->transform().localScale().x, 0.5f) << "the count shows while it runs";
  Seconds(4);
  EXPECT_TRUE(timer->HasCompleted);
  EXPECT_EQ(timer->shownText(), "00:00");
  Seconds(1);
  EXPECT_TRUE(exp->State()->CompletedTopics.contains("timer"));
}

}  // namespace
