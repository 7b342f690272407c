// Appear and die timers counted on a 360 video's clock, and quiz answers.
#include <gtest/gtest.h>

#include "model/DocumentJson.h"
#include "player/PlayerFixture.h"

using namespace player_test;

namespace {

// A 360 video clock the test moves by hand: looping or not, seekable.
struct FakeVideoClock : player::IVideoClock {
  float duration = 60000, time = 0;
  bool looping = true, done = false;
  float DurationMs() const override { return duration; }
  float TimeMs() const override { return time; }
  bool IsLooping() const override { return looping; }
  bool IsDone() const override { return done; }
  void Advance(float ms) {
    time += ms;
    if (time >= duration) {
      if (looping) time -= duration;
      else {
        time = duration;
        done = true;
      }
    }
  }
};

std::shared_ptr<model::ExperienceEssentials> VideoDocument() {
  const char* text = R"({"experience":{"id":"exp-video","Worlds":[
    {"Id":"lobby","Type":"Void","Topics":[{"Id":"to-film","Type":"Door","HasBubble":true,
       "ToDestination":{"Type":"Scene","Scene":"film"}}]},
    {"Id":"film","Type":"Video360","Media":"film-media","Loop":true,"Topics":[
       {"Id":"late","Type":"Info","HasBubble":true,"AppearsAt":70000,"TimeBasis":"VideoTime"},
       {"Id":"early-death","Type":"Info","HasBubble":true,"DiesAt":5000,"TimeBasis":"VideoTime"},
       {"Id":"real","Type":"Info","HasBubble":true,"AppearsAt":1000}]}]},
    "resourceManifest":{"resources":{}}})";
  return std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(text));
}

class VideoTime : public PlayerTest {
 protected:
  void EnterFilm(bool looping) {
    Launch(VideoDocument());
    clock = std::make_shared<FakeVideoClock>();
    clock->looping = looping;
    exp->FindWorld("film")->VideoClock = clock;
    Click("to-film");
    ASSERT_EQ(World(), "film");
  }
  // Plays the video for ms milliseconds, one frame at a time.
  void Play(float ms) {
    for (float t = 0; t < ms; t += kDt * 1000) {
      clock->Advance(kDt * 1000);
      Step();
    }
  }
  std::shared_ptr<FakeVideoClock> clock;
};

TEST_F(VideoTime, LoopingVideoCountsLoops) {
  EnterFilm(true);
  Play(1500);
  EXPECT_TRUE(Visible("real"));  // real-time timers still count real time
  Play(3000);
  EXPECT_TRUE(Visible("early-death"));
  Play(1000);  // 5.5 s into the film
  EXPECT_FALSE(Visible("early-death"));
  Play(60000);  // second loop, 5.5 s in
  EXPECT_FALSE(Visible("late"));
  // A seek back by less than half the duration is not a loop.
  clock->time = 1000;
  Play(100);
  EXPECT_FALSE(Visible("late"));
  clock->time = 9000;
  Play(1200);  // 10.2 s into the second loop
  Step(3);
  EXPECT_TRUE(Visible("late"));
}

TEST_F(VideoTime, NonLoopingVideoWaitsPastItsEnd) {
  EnterFilm(false);
  Play(60000);
  ASSERT_TRUE(clock->done);
  EXPECT_FALSE(Visible("late"));
  // 70 s on a 60 s film: 10 s of real time after the end.
  Step(static_cast<int>(9.5f / kDt));
  EXPECT_FALSE(Visible("late"));
  Step(static_cast<int>(1.0f / kDt));
  EXPECT_TRUE(Visible("late"));
}

std::shared_ptr<model::ExperienceEssentials> QuizDocument(bool canRetry) {
  std::string text = R"({"experience":{"id":"exp-quiz","Worlds":[
    {"Id":"q","Type":"Void","Topics":[{"Id":"quiz","Type":"QCM","HasBubble":true,"IsStarable":true,
       "CanRetry":)" + std::string(canRetry ? "true" : "false") + R"(,"MaxTryNumber":3,
       "Answers":[{"Id":1,"Title":"right","Value":true,"ToWorld":"after"},{"Id":2,"Title":"wrong","Value":false}]}]},
    {"Id":"after","Type":"Void","Topics":[]}]},
    "resourceManifest":{"resources":{}}})";
  return std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(text));
}

TEST_F(PlayerTest, QuizWrongThenRightWithRetries) {
  Launch(QuizDocument(true));
  auto* quiz = Tag("quiz");
  // The quiz content asks for a validation only for a right answer or when no retry is allowed.
  Step(static_cast<int>(1.2f / kDt));
  EXPECT_EQ(exp->WonStar, 0);
  quiz->StartCoroutine(quiz->ValidateQuestion(true, false, "after"));
  EXPECT_EQ(exp->WonStar, 1);  // the star comes with the right answer, before the validation
  EXPECT_FALSE(quiz->IsCompleted());
  Step(static_cast<int>(0.9f / kDt));
  EXPECT_EQ(World(), "q");
  Step(static_cast<int>(0.2f / kDt));
  EXPECT_EQ(exp->State()->TopicStatus["quiz"], player::TopicActivationStatus::Validated);
  // Then the change of world after the tag's change-world delay.
  Step(static_cast<int>(1.1f / kDt));
  EXPECT_EQ(World(), "after");
}

TEST_F(PlayerTest, QuizWrongWithoutRetryValidatesWithoutStar) {
  Launch(QuizDocument(false));
  auto* quiz = Tag("quiz");
  quiz->StartCoroutine(quiz->ValidateQuestion(false, false, ""));
  Step(static_cast<int>(1.1f / kDt));
  EXPECT_TRUE(quiz->IsCompleted());
  EXPECT_EQ(exp->WonStar, 0);
  EXPECT_EQ(World(), "q");
}

}  // namespace
