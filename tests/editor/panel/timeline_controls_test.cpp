// The editor's 360-video timeline on the fake video backend: its label, when it shows, seeking
// from the bar only, the prepared event of the scene selected now, and a video that goes away.
#include <gtest/gtest.h>

#include "editor/panel/TimelineControls.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/video/VideoPlayer.h"
#include "engine/video/fake/FakeVideoBackend.h"
#include "support/TestEngine.h"

namespace {

using editor::TimelineControls;
using World = model::TopicWorld::WorldTypeEnum;

// Each test gets its own fake backend with two known clips and a new timeline. Preparing, playing
// and seeking advance only as frames are stepped, so a test that needs a ready video waits with
// StepUntil and a frame limit.
class TimelineControlsTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    fake = std::make_shared<engine::FakeVideoBackend>();
    engine::VideoSystem::Use(fake);
    // The length follows from the numbers: 90 / 30 gives 3 s here and 1800 / 30 gives 60 s below.
    // Later tests rely on both, as 3000 ms and as "01:00".
    fake->Register("/v/a.mp4", {64, 32, 30, 90, 3, ""});   // 3 s, prepared after 3 polls
    fake->Register("/v/b.mp4", {64, 32, 30, 1800, 1, ""});  // 60 s
    timeline = TimelineControls::Create(&engine::SceneObject::Create("Window")->transform(), 800);
  }
  void TearDown() override {
    engine::VideoSystem::Reset();
    TestEngine::TearDown();
  }
  // A scene's 360 video, still until asked (the editor keeps them so).
  engine::VideoPlayer* WorldVideo(const std::string& path) {
    // The scene object owns the player, so the returned pointer dies with it. Prepare only starts
    // the work: the player is not ready until frames have been stepped.
    auto* video = engine::SceneObject::Create("world video")->AddComponent<engine::VideoPlayer>();
    video->SetSource(path);
    video->Prepare();
    return video;
  }
  static TimelineControls::SelectedScene Scene(World type, std::optional<std::string> media, engine::VideoPlayer* video) {
    return {type, std::move(media), engine::Handle<engine::VideoPlayer>(video)};
  }
  std::string Label() const { return timeline->Timer->text(); }
  std::shared_ptr<engine::FakeVideoBackend> fake;
  TimelineControls* timeline = nullptr;
};

}  // namespace

TEST_F(TimelineControlsTest, TheLabelShowsMinutesAndSecondsOfBothTimes) {
  EXPECT_EQ(TimelineControls::FormatTimer(75400, 600000), "01:15 / 10:00");
  // Part seconds are cut, not rounded: 59999 ms stays 00:59. There is no hours field, so 6000000
  // ms below gives 100 minutes in three digits.
  EXPECT_EQ(TimelineControls::FormatTimer(0, 59999), "00:00 / 00:59");
  EXPECT_EQ(TimelineControls::FormatTimer(6000000, 6000000), "100:00 / 100:00");
  // The maximum goes first so that 75400 already lies within the bar's range when it is set.
  timeline->set_maxTimeMs(600000);
  timeline->set_currentTimeMs(75400);
  EXPECT_EQ(Label(), "01:15 / 10:00");
  EXPECT_EQ(timeline->ProgressBar->maxValue(), 600000);
  EXPECT_EQ(timeline->ProgressBar->value(), 75400);
}

TEST_F(TimelineControlsTest, ShownOnlyOnceTheSelectedVideoIsPrepared) {
  engine::VideoPlayer* video = WorldVideo("/v/a.mp4");
  timeline->UpdateSelectedScene(Scene(World::Video360, "a", video));
  EXPECT_FALSE(timeline->IsShown());
  ASSERT_TRUE(StepUntil([&] { return timeline->IsShown(); }, 50));
  EXPECT_TRUE(video->isPrepared());
  EXPECT_EQ(timeline->maxTimeMs(), 3000);
  EXPECT_EQ(Label(), "00:00 / 00:03");
  // A video already prepared shows at once.
  timeline->UpdateSelectedScene(std::nullopt);
  EXPECT_FALSE(timeline->IsShown());
  // The player stayed prepared while nothing was selected, so no new prepared event can be relied
  // on. The timeline has to look at the player's state itself, and no frame is stepped before the
  // check.
  timeline->UpdateSelectedScene(Scene(World::Video360, "a", video));
  EXPECT_TRUE(timeline->IsShown());
}

TEST_F(TimelineControlsTest, HiddenForPictureVoidAndEmptyVideoScenesWithTheFollowerStopped) {
  engine::VideoPlayer* video = WorldVideo("/v/b.mp4");
  // Wherever there is a scene it carries the same working video, so only its type or its media can
  // be what hides the timeline.
  const std::vector<std::pair<const char*, std::optional<TimelineControls::SelectedScene>>> cases = {
      {"picture", Scene(World::Pic360, "sky", video)},
      {"void", Scene(World::Void, std::nullopt, video)},
      {"video without media", Scene(World::Video360, std::nullopt, video)},
      {"video with empty media", Scene(World::Video360, "", video)},
      {"no scene", std::nullopt},
  };
  for (const auto& [name, scene] : cases) {
    // Each round first gets the timeline shown and following, so the checks after the switch prove
    // a change and not a leftover state.
    timeline->UpdateSelectedScene(Scene(World::Video360, "b", video));
    ASSERT_TRUE(StepUntil([&] { return timeline->IsShown(); }, 50)) << name;
    timeline->Play();
    ASSERT_TRUE(timeline->IsFollowing()) << name;
    timeline->UpdateSelectedScene(scene);
    EXPECT_FALSE(timeline->IsShown()) << name;
    EXPECT_FALSE(timeline->IsFollowing()) << name;
    EXPECT_EQ(timeline->currentVideo(), nullptr) << name;
    // The player is shared by all rounds, so it is stilled here before the next one.
    video->Pause();
  }
}

TEST_F(TimelineControlsTest, OnlyTheBarSeeksAndTheFollowerMovesItQuietly) {
  engine::VideoPlayer* video = WorldVideo("/v/b.mp4");
  int seeks = 0;
  auto counted = video->seekCompleted.Subscribe([&seeks] { ++seeks; });
  timeline->UpdateSelectedScene(Scene(World::Video360, "b", video));
  ASSERT_TRUE(StepUntil([&] { return timeline->IsShown(); }, 50));
  // Later checks compare with this count, so a seek made while showing the timeline would not
  // disturb them.
  const int seeksAtShow = seeks;

  timeline->PlayPauseToggle->set_isOn(true);  // the user presses play
  EXPECT_TRUE(video->isPlaying());
  EXPECT_TRUE(timeline->PauseImage->sceneObject()->activeSelf());
  EXPECT_FALSE(timeline->PlayImage->sceneObject()->activeSelf());
  ASSERT_TRUE(StepUntil([&] { return timeline->currentTimeMs() >= 500; }, 200));
  EXPECT_EQ(seeks, seeksAtShow);  // the follower moved the bar without seeking
  EXPECT_EQ(timeline->ProgressBar->value(), timeline->currentTimeMs());

  // With the follower stopped, the extra seek and the exact time below can only come from the bar.
  timeline->PlayPauseToggle->set_isOn(false);
  EXPECT_FALSE(video->isPlaying());
  EXPECT_FALSE(timeline->IsFollowing());

  // 42500.7 is rounded to 42501 on the bar, while the label cuts 42.501 s to 00:42.
  timeline->ProgressBar->set_value(42500.7f);  // the user drags the bar
  Step(2);
  EXPECT_EQ(seeks, seeksAtShow + 1);
  EXPECT_EQ(timeline->currentTimeMs(), 42501);  // whole numbers on the bar
  EXPECT_EQ(Label(), "00:42 / 01:00");
  // One frame at 30 per second lasts 33.3 ms, so 40 ms lets the player land on a neighbouring
  // frame.
  EXPECT_NEAR(video->timeMs(), 42501, 40);
}

TEST_F(TimelineControlsTest, APreparedEventOfAFormerSelectionChangesNothing) {
  engine::VideoPlayer* slow = WorldVideo("/v/a.mp4");
  engine::VideoPlayer* picture = nullptr;
  timeline->UpdateSelectedScene(Scene(World::Video360, "a", slow));
  timeline->UpdateSelectedScene(Scene(World::Video360, "a", slow));  // selected again: still one wait
  timeline->UpdateSelectedScene(Scene(World::Pic360, "sky", picture));
  // The first video goes on preparing after it is deselected. Its event therefore arrives while
  // the picture is selected, and the extra frames give a late reaction time to show.
  ASSERT_TRUE(StepUntil([&] { return slow->isPrepared(); }, 50));
  Step(3);
  EXPECT_FALSE(timeline->IsShown());
  EXPECT_EQ(timeline->currentVideo(), nullptr);
}

TEST_F(TimelineControlsTest, AVideoDestroyedWithItsSceneLeavesTheTimelineHarmless) {
  engine::VideoPlayer* video = WorldVideo("/v/b.mp4");
  timeline->UpdateSelectedScene(Scene(World::Video360, "b", video));
  ASSERT_TRUE(StepUntil([&] { return timeline->IsShown(); }, 50));
  timeline->Play();
  engine::Destroy(video->sceneObject());
  Step(2);
  EXPECT_FALSE(timeline->IsFollowing());
  // None of these four calls has a live video to act on; the test passes if they return and the
  // selection still reads as null.
  timeline->Play();
  timeline->Pause();
  timeline->Reset();
  timeline->SetVideoTime(1000);
  EXPECT_EQ(timeline->currentVideo(), nullptr);
}
