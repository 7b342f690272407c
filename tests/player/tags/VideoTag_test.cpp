// The video wrapper on the fake backend: who starts playing once prepared, when the prepared
// event is raised, the end of a tag video, the world video stepping back while a tag video plays,
// the focus pause, transparency and errors.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/video/VideoPlayer.h"
#include "engine/video/fake/FakeVideoBackend.h"
#include "model/TopicWorld.h"
#include "player/WorldScript.h"
#include "player/tags/TopicDrawing.h"
#include "player/tags/TopicScript.h"
#include "player/tags/VideoTag.h"
#include "support/TestEngine.h"
#include "player/tags/TagWorld.h"

namespace {

using player::VideoTag;

// Fixture for single videos on planes, with no played world behind them. Make() adds one entry to
// counts and one to subs per video, so counts[i] is the number of prepared events raised by the
// i-th video made in a test.
class VideoTagTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    fake = std::make_shared<engine::FakeVideoBackend>();
    // The backend is swapped in after the engine is up and before Make() creates a player;
    // TearDown undoes the two in reverse order.
    engine::VideoSystem::Use(fake);
    // 1 s at 30 fps, ready after 3 polls.
    fake->Register("/v/flat.mp4", {64, 32, 30, 30, 3, ""});
    // 90 frames at 30 fps last 3 s, so the world video outlasts the 1 s flat one.
    fake->Register("/v/world.mp4", {128, 64, 30, 90, 3, ""});
    // The last field makes the clip fail with that text, which the error test looks for in the
    // log.
    fake->Register("/v/broken.mp4", {64, 32, 30, 30, 2, "no decoder for this codec"});
    auto* worldObject = engine::SceneObject::Create("world");
    world = worldObject->AddComponent<player::WorldScript>();
    world->World = std::make_shared<model::TopicWorld>();
    // This differs from the 1.0 that Make() loads a world video with, so a volume set back from
    // the world can be told from one left alone.
    world->World->VideoVolume = 0.6;
  }
  void TearDown() override {
    engine::VideoSystem::Reset();
    TestEngine::TearDown();
  }
  // A video on a plane; under a tag of the world when topic is given.
  VideoTag* Make(const std::string& path, std::shared_ptr<model::Topic> topic, bool transparent = false) {
    engine::SceneObject* parent = nullptr;
    // Stays null without a topic, and that is what makes the VideoTag behave as the world's own
    // video.
    player::TopicScript* ts = nullptr;
    if (topic) {
      auto* tagObject = engine::SceneObject::Create("tag", &world->transform());
      ts = tagObject->AddComponent<player::TopicScript>();
      ts->Topic = topic;
      parent = tagObject;
    }
    auto mat = std::make_shared<engine::Material>("Unlit/Texture");
    auto* plane = player::ObjectHelper::CreatePlane("Video2D", 1, 1, mat, false);
    if (parent) plane->transform().SetParent(&parent->transform(), false);
    auto* player = plane->AddComponent<engine::VideoPlayer>();
    player->targetMaterial = plane->GetComponent<engine::MeshRenderer>()->material();
    auto* v = plane->AddComponent<VideoTag>();
    v->topic = ts;
    v->isTransparent = transparent;
    engine::Handle<VideoTag> h(v);
    // The callback keeps an index and not a reference to the new element, because a later Make()
    // may reallocate counts. Subscribing before LoadVideo means that no event of the load is
    // missed.
    counts.push_back(0);
    const size_t index = counts.size() - 1;
    subs.push_back(v->prepareCompletedEvent.Subscribe([this, index] { ++counts[index]; }));
    v->LoadVideo(path, topic ? topic->Volume.value_or(1.0f) : 1.0f, true);
    return v;
  }
  static std::shared_ptr<model::Topic> FlatTopic(bool loop, float volume = 1) {
    auto t = std::make_shared<model::Topic>(model::Topic::TopicTypeEnum::Video2D);
    t->Id = "flat";
    t->Loop = loop;
    t->Volume = volume;
    return t;
  }
  std::shared_ptr<engine::FakeVideoBackend> fake;
  player::WorldScript* world = nullptr;
  std::vector<int> counts;
  // Holds the subscriptions for the whole test. Declared after counts, so it is destroyed before
  // the vector its callbacks write to.
  std::vector<engine::ScopedSubscription> subs;
};

TEST_F(VideoTagTest, AWorldVideoPlaysOncePreparedAndATagVideoWaits) {
  auto* sky = Make("/v/world.mp4", nullptr);
  auto* flat = Make("/v/flat.mp4", FlatTopic(false));
  EXPECT_TRUE(sky->video->autoStart);
  EXPECT_FALSE(flat->video->autoStart);
  EXPECT_EQ(counts, (std::vector<int>{0, 0}));
  // The step limit makes a video that never gets ready fail the test instead of hanging it.
  ASSERT_TRUE(StepUntil([&] { return sky->IsPrepared() && flat->IsPrepared(); }, 20));
  // Time for the first frame to come, which brings the second of the two events counted below.
  Step(2);
  EXPECT_TRUE(sky->IsPlaying());
  EXPECT_FALSE(flat->IsPlaying());
  // Raised at the player's prepared event and again at its first frame.
  EXPECT_EQ(counts, (std::vector<int>{2, 2}));
  EXPECT_TRUE(sky->EventCalled);
  flat->PlayVideo();
  Step();
  EXPECT_TRUE(flat->IsPlaying());
  EXPECT_EQ(counts[1], 2);  // a tag video's play raises nothing
}

// Shows that EventCalled limits only the event raised by PlayVideo: the player's prepared event
// and first frame still raise theirs after it.
TEST_F(VideoTagTest, AWorldVideoPlayedBeforeItIsPreparedRaisesTheEventAtThatPlay) {
  auto* sky = Make("/v/world.mp4", nullptr);
  sky->PlayVideo();
  EXPECT_EQ(counts[0], 1);
  sky->PlayVideo();
  EXPECT_EQ(counts[0], 1);  // once since it was enabled
  ASSERT_TRUE(StepUntil([&] { return sky->IsPrepared(); }, 20));
  Step(2);
  // One from the early play, one from the prepared event and one from the first frame.
  EXPECT_EQ(counts[0], 3);
  // Disabled and enabled again: the next play raises it once more.
  sky->set_enabled(false);
  EXPECT_FALSE(sky->EventCalled);
  sky->set_enabled(true);
  // Disabling cleared EventCalled, so this play counts again: 3 + 1 = 4.
  sky->PlayVideo();
  EXPECT_EQ(counts[0], 4);
}

// Reaching the end makes IsDone() true for both kinds of video, but only the one that does not
// loop stops playing there.
TEST_F(VideoTagTest, ATagVideoThatEndsIsPausedAndDoneUntilRewound) {
  struct Case {
    bool loop;
    bool pausedAtEnd;
  } cases[] = {{false, true}, {true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loop);
    auto* flat = Make("/v/flat.mp4", FlatTopic(c.loop));
    EXPECT_EQ(flat->IsLooping(), c.loop);
    ASSERT_TRUE(StepUntil([&] { return flat->IsPrepared(); }, 20));
    flat->PlayVideo();
    ASSERT_TRUE(StepUntil([&] { return flat->IsDone(); }, 120));
    EXPECT_EQ(flat->IsPlaying(), !c.pausedAtEnd);
    // The rewind has to clear the done state at once; otherwise the second wait for IsDone() would
    // succeed immediately and prove nothing.
    flat->ResetVideo();
    EXPECT_FALSE(flat->IsDone());
    flat->PlayVideo();
    ASSERT_TRUE(StepUntil([&] { return flat->IsDone(); }, 120));
    flat->Seek(100);
    // Unlike ResetVideo, a seek back from the end is given a few steps to clear the done state.
    ASSERT_TRUE(StepUntil([&] { return !flat->IsDone(); }, 10));
    engine::Destroy(flat->sceneObject());
    Step();
  }
}

TEST_F(VideoTagTest, ATagVideoWithSoundLowersTheWorldVideoWhileItPlays) {
  struct Case {
    const char* name;
    float tagVolume;
    bool worldPlaying;
    // Expected world volumes, starting from the 1.0 of Make(). With sound it goes 1.0, 0.2, 0.6:
    // the pause sets the world's VideoVolume, not the volume from before. A silent tag leaves 1.0
    // alone throughout. A paused world video is not lowered, yet the tag's pause still sets it to
    // 0.6.
    float whilePlaying, afterPause;
  } cases[] = {
      {"with sound", 1.0f, true, 0.2f, 0.6f},
      {"silent tag", 0.0f, true, 1.0f, 1.0f},
      {"world paused", 1.0f, false, 1.0f, 0.6f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* sky = Make("/v/world.mp4", nullptr);
    // No world is launched here, so the test itself tells the world script which player is its
    // video; this must be done before the tag video plays.
    world->videoTagElement = sky->video;
    auto* flat = Make("/v/flat.mp4", FlatTopic(false, c.tagVolume));
    ASSERT_TRUE(StepUntil([&] { return sky->IsPlaying() && flat->IsPrepared(); }, 20));
    // The world video starts by itself once prepared, so it can be paused only after the wait
    // above has seen it playing.
    if (!c.worldPlaying) sky->PauseVideo();
    flat->PlayVideo();
    // Read without a step in between: PlayVideo changes the world's volume itself, and so does
    // PauseVideo below.
    EXPECT_FLOAT_EQ(sky->Volume(), c.whilePlaying);
    Step(3);
    flat->PauseVideo();
    EXPECT_FLOAT_EQ(sky->Volume(), c.afterPause);
    engine::Destroy(sky->sceneObject());
    // The flat video's plane hangs under its tag object, so destroying the tag removes both before
    // the next case.
    engine::Destroy(flat->sceneObject()->transform().parent()->sceneObject());
    Step();
  }
}

TEST_F(VideoTagTest, TheWorldVideoGetsItsVolumeBackWhenATagVideoEndsByItself) {
  auto* sky = Make("/v/world.mp4", nullptr);
  world->videoTagElement = sky->video;
  auto* flat = Make("/v/flat.mp4", FlatTopic(false));
  ASSERT_TRUE(StepUntil([&] { return sky->IsPlaying() && flat->IsPrepared(); }, 20));
  flat->PlayVideo();
  EXPECT_FLOAT_EQ(sky->Volume(), 0.2f);
  // Nobody calls PauseVideo here; the end of a video that does not loop has to give the volume
  // back.
  ASSERT_TRUE(StepUntil([&] { return flat->IsDone(); }, 120));
  EXPECT_FLOAT_EQ(sky->Volume(), 0.6f);
}

TEST_F(VideoTagTest, FocusLossPausesAPlayingVideoAndFocusPlaysItAgain) {
  auto* sky = Make("/v/world.mp4", nullptr);
  auto* flat = Make("/v/flat.mp4", FlatTopic(true));
  ASSERT_TRUE(StepUntil([&] { return sky->IsPlaying() && flat->IsPrepared(); }, 20));
  // The flat video was never played: it stays as it is.
  engine->SetFocus(false);
  Step(2);
  EXPECT_FALSE(sky->IsPlaying());
  // focusLost marks the videos that the focus loss itself paused, and only those play again when
  // the focus returns.
  EXPECT_TRUE(sky->focusLost);
  EXPECT_FALSE(flat->focusLost);
  engine->SetFocus(true);
  Step(2);
  EXPECT_TRUE(sky->IsPlaying());
  EXPECT_FALSE(sky->focusLost);
  EXPECT_FALSE(flat->IsPlaying());
  // Paused by the learner before the focus went: still paused after.
  sky->PauseVideo();
  engine->SetFocus(false);
  Step(2);
  engine->SetFocus(true);
  Step(2);
  EXPECT_FALSE(sky->IsPlaying());
}

// The alpha changes when the video is played, not when it is loaded, and does so even before the
// video is prepared.
TEST_F(VideoTagTest, ATransparentTagVideoIsDrawnAtEightyPercent) {
  auto* flat = Make("/v/flat.mp4", FlatTopic(false), true);
  auto* r = flat->sceneObject()->GetComponent<engine::MeshRenderer>();
  EXPECT_FLOAT_EQ(r->material()->color().a, 1.0f);
  flat->PlayVideo();
  EXPECT_FLOAT_EQ(r->material()->color().a, 0.8f);
}

TEST_F(VideoTagTest, AnErrorIsLoggedWithItsMessageAndAWorldStopsWaiting) {
  // Created before the videos so that it is already collecting when their errors come.
  engine::Log::Capture log;
  auto* sky = Make("/v/broken.mp4", nullptr);
  auto* flat = Make("/v/broken.mp4", FlatTopic(false));
  // More than the 2 polls after which the broken clip fails.
  Step(6);
  EXPECT_TRUE(log.Contains("Video player error: no decoder for this codec"));
  // The world's wait for its video ends; the tag's video just stays as it was.
  EXPECT_EQ(counts, (std::vector<int>{1, 0}));
  EXPECT_FALSE(sky->IsDone());
  EXPECT_FALSE(flat->IsDone());
  EXPECT_FALSE(flat->IsPlaying());
}

// A video tag of a played world follows its tag: opening its content plays it from the start,
// closing it stops it; without a bubble it plays as it appears.
class VideoTagOfAWorld : public tags_test::TagWorldTest {
 protected:
  void SetUp() override {
    TagWorldTest::SetUp();
    // In place before Launch() builds the world, so that the world's videos are created on the
    // fake.
    fake = std::make_shared<engine::FakeVideoBackend>();
    engine::VideoSystem::Use(fake);
  }
  void TearDown() override {
    engine::VideoSystem::Reset();
    TagWorldTest::TearDown();
  }
  VideoTag* Play(const std::string& topic) {
    auto doc = EveryTagWorld("[" + topic + "]");
    // EveryTagWorld comes first because the path is looked up in mediaPaths after it, and Launch
    // comes last so that the clip is known when the tag loads it. 300 frames at 30 fps make 10 s,
    // long enough not to end during these tests.
    fake->Register(mediaPaths["clip"], {64, 32, 30, 300, 1, ""});
    Launch(doc);
    auto* tag = Tag("clip");
    return tag ? tag->content->GetComponentInChildren<VideoTag>() : nullptr;
  }
  std::shared_ptr<engine::FakeVideoBackend> fake;
};

TEST_F(VideoTagOfAWorld, OpeningPlaysFromTheStartAndClosingStops) {
  auto* v = Play(R"({"Id":"clip","Type":"Video2D","HasBubble":true,"Media":"clip","Size":"1,1,1"})");
  ASSERT_NE(v, nullptr);
  Step(10);
  EXPECT_TRUE(v->IsPrepared());
  EXPECT_FALSE(v->IsPlaying());
  Click("clip");
  EXPECT_TRUE(v->IsPlaying());
  Step(60);
  // Far enough in that a video merely resumed on reopening would fail the 300 ms limit below.
  EXPECT_GT(v->video->timeMs(), 900);
  Click("clip");  // closed
  EXPECT_FALSE(v->IsPlaying());
  // Closing rewinds as well as stops, so the time is already near zero before the tag is opened
  // again.
  EXPECT_LT(v->video->timeMs(), 50);
  Click("clip");  // opened again: from the start
  EXPECT_TRUE(v->IsPlaying());
  EXPECT_LT(v->video->timeMs(), 300);
}

// The tag validates when its video ends, not when it is opened; closing it validates too. Each
// validation uses one of its tries.
TEST_F(VideoTagOfAWorld, ItsTagValidatesAtTheEndOfTheVideoNotWhenOpened) {
  auto doc = EveryTagWorld(
      R"([{"Id":"clip","Type":"Video2D","HasBubble":true,"CanRetry":true,"MaxTryNumber":9,"Media":"clip","Size":"1,1,1"}])");
  fake->Register(mediaPaths["clip"], {64, 32, 30, 30, 1, ""});  // 1 s
  Launch(doc);
  auto* tag = Tag("clip");
  ASSERT_NE(tag, nullptr);
  auto* v = tag->content->GetComponentInChildren<VideoTag>();
  ASSERT_NE(v, nullptr);
  // A reference into the live state, so each check below reads the current count.
  auto& left = exp->State()->TopicRetriesLeft;
  ASSERT_EQ(left["clip"], 9);
  Click("clip");
  EXPECT_TRUE(v->IsPlaying());
  EXPECT_EQ(left["clip"], 9) << "opened while its video plays";
  ASSERT_TRUE(StepUntil([&] { return v->IsDone(); }, 200));
  Step(2);
  EXPECT_EQ(left["clip"], 8) << "its video ended";
  Click("clip");
  EXPECT_EQ(left["clip"], 7) << "closed";
  Click("clip");
  EXPECT_TRUE(v->IsPlaying());
  EXPECT_EQ(left["clip"], 7) << "opened again, from the start";
  // This wait means something only because reopening rewound the video and it is playing again.
  ASSERT_TRUE(StepUntil([&] { return v->IsDone(); }, 200));
  Step(2);
  EXPECT_EQ(left["clip"], 6) << "its video ended again";
}

// Entered again, an opened flat video without a bubble plays again when it loops; one that plays
// once stays as its visit left it.
class VideoTagOfAWorldEnteredAgain : public VideoTagOfAWorld {
 protected:
  // Plays the clip in the first world, goes to an empty second world and back, and returns the
  // video found after the return, or null.
  VideoTag* PlayThenComeBack(bool loop) {
    auto doc = EveryTagWorld(std::string(R"([{"Id":"clip","Type":"Video2D","IsOpened":true,"Media":"clip","Size":"1,1,1","Loop":)") +
                             (loop ? "true" : "false") +
                             R"(},{"Id":"go","Type":"Door","HasBubble":true,"ToDestination":{"Type":"Scene","Scene":"other"}}])");
    auto other = std::make_shared<model::TopicWorld>();
    other->Id = "other";
    other->Type = model::TopicWorld::WorldTypeEnum::Void;
    doc->Experience->Worlds->push_back(other);
    fake->Register(mediaPaths["clip"], {64, 32, 30, 300, 1, ""});
    Launch(doc);
    auto* first = Tag("clip") ? Tag("clip")->content->GetComponentInChildren<VideoTag>() : nullptr;
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(first && first->IsPlaying());
    exp->ChangeWorld("other");
    Step(5);
    EXPECT_EQ(World(), "other");
    exp->ChangeWorld(exp->WorldScripts.front().first);
    Step(5);
    // Looked up again instead of reusing first, since the visit in between may have replaced the
    // tag's objects.
    auto* tag = Tag("clip");
    return tag && tag->content ? tag->content->GetComponentInChildren<VideoTag>() : nullptr;
  }
};

TEST_F(VideoTagOfAWorldEnteredAgain, ALoopingVideoPlaysAgain) {
  auto* v = PlayThenComeBack(true);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->IsPlaying());
}

// The helper has checked that the clip played on the first visit, so not playing here is a result
// of coming back.
TEST_F(VideoTagOfAWorldEnteredAgain, AVideoThatPlaysOnceDoesNotStartAgain) {
  auto* v = PlayThenComeBack(false);
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(v->IsPlaying());
}

// No click and no extra step: the video has to be playing as soon as Launch returns.
TEST_F(VideoTagOfAWorld, WithoutABubbleItPlaysAsItAppears) {
  auto* v = Play(R"({"Id":"clip","Type":"Video2D","IsOpened":true,"Media":"clip","Size":"1,1,1"})");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->IsPlaying());
}

}  // namespace

namespace {

// A video tag that dies while it plays stops playing.
TEST_F(VideoTagOfAWorld, ADeadVideoTagStopsPlaying) {
  auto* v = Play(R"({"Id":"clip","Type":"Video2D","HasBubble":true,"Media":"clip","Size":"1,1,1","Volume":1})");
  ASSERT_NE(v, nullptr);
  Step(10);
  Click("clip");
  ASSERT_TRUE(v->IsPlaying());
  Tag("clip")->Die();
  Step(5);
  EXPECT_FALSE(v->IsPlaying());
  const double at = v->video->timeMs();
  Step(30);
  // The exact match shows that the player's clock has stopped, not just that IsPlaying() reports
  // false.
  EXPECT_EQ(v->video->timeMs(), at);
}

}  // namespace
