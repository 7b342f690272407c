// 360-video worlds on the fake video backend: the world waits hidden for its video, its tags'
// video-time timers read the video's own clock (loops, pauses), a re-preparation does not start
// the world again, and a video that cannot play still lets the world start.
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/video/VideoPlayer.h"
#include "engine/video/fake/FakeVideoBackend.h"
#include "player/PlayerFixture.h"

using namespace player_test;

namespace {

constexpr const char* kFilmPath = "/stored/film-media.mp4";

std::shared_ptr<model::ExperienceEssentials> FilmDocument(bool replayable) {
  std::string text = R"({"experience":{"id":"exp-film","Worlds":[
    {"Id":"lobby","Type":"Void","Topics":[{"Id":"to-film","Type":"Door","HasBubble":true,
       "ToDestination":{"Type":"Scene","Scene":"film"}}]},
    {"Id":"film","Type":"Video360","Media":"film-media","Loop":true,"Replayable":)" +
                     std::string(replayable ? "true" : "false") + R"(,"Topics":[
       {"Id":"brief","Type":"Info","HasBubble":true,"DiesAt":1500,"TimeBasis":"VideoTime"},
       {"Id":"late","Type":"Info","HasBubble":true,"AppearsAt":4000,"TimeBasis":"VideoTime"}]}]},
    "resourceManifest":{"resources":{}}})";
  return std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(text));
}

class VideoWorld : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    fake = std::make_shared<engine::FakeVideoBackend>();
    engine::VideoSystem::Use(fake);
    mediaPaths["film-media"] = kFilmPath;
  }
  void TearDown() override {
    engine::VideoSystem::Reset();
    PlayerTest::TearDown();
  }
  // 3 s looping film that takes half a second to prepare.
  void EnterFilm(bool replayable, std::string error = {}) {
    fake->Register(kFilmPath, {64, 32, 30, 90, 30, std::move(error)});
    Launch(FilmDocument(replayable));
    Click("to-film");
    film = exp->FindWorld("film");
    ASSERT_NE(film, nullptr);
  }
  bool Shown() const { return film->transform().localScale().x == 1.0f; }
  engine::VideoPlayer* Video() const { return film->videoTagElement.get(); }
  // Plays on until the video's clock reaches ms (within the current loop).
  void PlayTo(double ms) { ASSERT_TRUE(StepUntil([&] { return Video()->timeMs() >= ms; }, 600)) << ms; }

  std::shared_ptr<engine::FakeVideoBackend> fake;
  player::WorldScript* film = nullptr;
};

TEST_F(VideoWorld, TagsLiveOnVideoTimeAcrossLoopsAndPauses) {
  EnterFilm(false);
  // Hidden, tags not started, while the video prepares.
  EXPECT_FALSE(Shown());
  EXPECT_TRUE(exp->InExperienceLoading());
  EXPECT_FALSE(Visible("brief"));
  ASSERT_TRUE(StepUntil([&] { return Shown(); }, 120));
  EXPECT_FALSE(exp->InExperienceLoading());
  ASSERT_NE(Video(), nullptr);
  EXPECT_EQ(Video()->source(), kFilmPath);
  EXPECT_TRUE(Video()->isPlaying());
  EXPECT_TRUE(Visible("brief"));

  PlayTo(1400);
  EXPECT_TRUE(Visible("brief"));
  PlayTo(1600);
  Step(2);
  EXPECT_FALSE(Visible("brief"));

  // Second loop: the appear timer counts the first loop's 3 s.
  PlayTo(2900);
  ASSERT_TRUE(StepUntil([&] { return Video()->timeMs() < 500; }, 60));
  PlayTo(700);
  // A paused video holds its timers however long real time runs.
  Video()->Pause();
  Step(180);
  EXPECT_FALSE(Visible("late"));
  Video()->Play();
  PlayTo(900);
  EXPECT_FALSE(Visible("late"));
  PlayTo(1100);
  Step(2);
  EXPECT_TRUE(Visible("late"));
}

TEST_F(VideoWorld, RepreparingTheVideoDoesNotStartTheWorldAgain) {
  // A replayable world forgets its tags' progress at each start: a second start would show.
  EnterFilm(true);
  ASSERT_TRUE(StepUntil([&] { return Shown(); }, 120));
  Click("brief");
  ASSERT_TRUE(Tag("brief")->IsCompleted());
  for (int i = 0; i < 2; ++i) {
    Video()->SetSource(Video()->source(), Video()->startOffset());
    Video()->Prepare();
    ASSERT_TRUE(StepUntil([&] { return Video()->isPrepared(); }, 120));
    Step(5);
    EXPECT_TRUE(Tag("brief")->IsCompleted()) << "re-preparation " << i;
    EXPECT_TRUE(Shown());
  }
}

TEST_F(VideoWorld, VideoThatCannotPlayEndsTheWaitAndIsLogged) {
  engine::Log::Capture log;
  EnterFilm(false, "Cannot read video: no decoder for this stream");
  ASSERT_TRUE(StepUntil([&] { return Shown(); }, 120));
  EXPECT_TRUE(log.Contains("no decoder for this stream"));
  EXPECT_FALSE(exp->InExperienceLoading());
  EXPECT_TRUE(Visible("brief"));
  // Without a video its video-time timers count real time.
  Step(static_cast<int>(1.6f / kDt));
  EXPECT_FALSE(Visible("brief"));
}

TEST_F(VideoWorld, UnloadedWhilePreparingThenEnteredAgain) {
  EnterFilm(false);
  ASSERT_FALSE(Shown());
  film->Unload();  // as a reset does
  EXPECT_TRUE(Shown());
  EXPECT_FALSE(exp->InExperienceLoading());
  Step(60);  // the dropped preparation starts nothing
  EXPECT_EQ(Tag("brief"), nullptr);
  exp->IsChangingWorld = false;
  exp->ChangeWorld("film");
  ASSERT_TRUE(StepUntil([&] { return Shown() && Visible("brief"); }, 120));
}

}  // namespace
