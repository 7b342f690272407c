// VideoPlayer on the fake backend: events, clock, seeks, loops and errors, all on the engine clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/video/VideoPlayer.h"
#include "engine/video/fake/FakeVideoBackend.h"
#include "support/TestEngine.h"

namespace engine {
namespace {

// Runs a VideoPlayer against a fake backend whose clips are plain descriptions registered by path,
// so timing and failures are exact and repeatable. SetUp installs that backend before a test makes
// a player, and TearDown resets the video system before the engine goes. MakePlayer wires the
// player's events to one log shared by the whole test, in the order they are raised. The tests
// then advance the engine step by step and compare the log, the player's clock and the frame index
// read back from its texture.
class VideoPlayerFake : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    fake = std::make_shared<FakeVideoBackend>();
    // At 30 frames a second, 90 frames give 3000 ms. The 3 after them is the number of polls the
    // clip takes to open, which decides how many steps a test must wait.
    fake->Register("/videos/three-seconds.mp4", {64, 32, 30, 90, 3, ""});
    fake->Register("/videos/one-second.mp4", {64, 32, 30, 30, 1, ""});
    fake->Register("/videos/broken.mp4", {64, 32, 30, 30, 2, "Cannot read video: Invalid data"});
    VideoSystem::Use(fake);
  }
  void TearDown() override {
    VideoSystem::Reset();
    TestEngine::TearDown();
  }
  VideoPlayer* MakePlayer(const std::string& path) {
    auto* p = SceneObject::Create("Video")->AddComponent<VideoPlayer>();
    p->SetSource(path);
    const char* names[] = {"prepared", "started", "firstFrameReady", "loopPointReached", "seekCompleted"};
    // Paired with names by index, so both arrays must keep the same order.
    Event<>* events[] = {&p->prepared, &p->started, &p->firstFrameReady, &p->loopPointReached, &p->seekCompleted};
    for (int i = 0; i < 5; ++i) {
      // A copy for each handler, because names is gone once this method returns.
      std::string n = names[i];
      subs.emplace_back(events[i]->Subscribe([this, n] { log.push_back(n); }));
    }
    subs.emplace_back(p->error.Subscribe([this](const std::string& m) { log.push_back("error: " + m); }));
    return p;
  }
  // Which fake frame the texture holds (its Y bytes are the frame index).
  static int ShownFrame(const VideoPlayer& p) {
    auto t = p.targetTexture();
    // -1 means no texture or no Y plane yet, which keeps "nothing shown" apart from frame 0.
    return t && t->planes().data[0] ? t->planes().data[0][0] : -1;
  }
  std::shared_ptr<FakeVideoBackend> fake;
  std::vector<std::string> log;
  // Declared after log and so destroyed before it: the handlers go while the log they write to
  // still exists.
  std::vector<ScopedSubscription> subs;
};

TEST_F(VideoPlayerFake, AutoStartedVideoRaisesItsEventsInOrderAndFollowsTheEngineClock) {
  auto* p = MakePlayer("/videos/three-seconds.mp4");
  auto material = std::make_shared<Material>("Morvel/Sky");
  p->targetMaterial = material;
  p->autoStart = true;
  p->Prepare();
  Step(3);  // the fake takes three polls to open
  EXPECT_FALSE(p->isPrepared());
  EXPECT_TRUE(log.empty());
  // The fourth step finds the clip open and raises all three events at once; "started" comes from
  // autoStart, as Play was not called.
  Step();
  ASSERT_TRUE(p->isPrepared());
  EXPECT_EQ(log, (std::vector<std::string>{"prepared", "started", "firstFrameReady"}));
  EXPECT_EQ(material->mainTexture(), p->targetTexture());
  EXPECT_EQ(p->targetTexture()->format(), TextureFormat::YUV420);
  EXPECT_EQ(p->width(), 64);
  EXPECT_DOUBLE_EQ(p->lengthMs(), 3000);
  EXPECT_EQ(p->frameCount(), 90);
  EXPECT_EQ(ShownFrame(*p), 0);

  Step(60);  // one second at 60 Hz
  EXPECT_NEAR(p->timeMs(), 1000, 1);
  EXPECT_EQ(p->frame(), 30);
  EXPECT_EQ(ShownFrame(*p), 30);
  // Each frame lasts two steps (60 Hz against 30 frames a second), so none is skipped.
  EXPECT_EQ(p->droppedFrames(), 0);
  StepUntil([&] { return p->reachedEnd(); }, 200);
  EXPECT_FALSE(p->isPlaying());
  // The clock ends on the full length, not on the last frame's start at about 2967 ms.
  EXPECT_DOUBLE_EQ(p->timeMs(), 3000);
  EXPECT_EQ(ShownFrame(*p), 89);
  EXPECT_EQ(log.back(), "loopPointReached");
  // Playing again starts over.
  p->Play();
  Step(2);
  EXPECT_TRUE(p->isPlaying());
  EXPECT_LT(p->timeMs(), 100);
}

TEST_F(VideoPlayerFake, FramesOvertakenByASlowEngineAreDroppedAndCounted) {
  auto* p = MakePlayer("/videos/three-seconds.mp4");
  p->Play();
  Step(4);
  ASSERT_TRUE(p->isPlaying());
  EXPECT_EQ(ShownFrame(*p), 0);
  engine->Step(0.1f);  // three frames due at once: the newest shows
  EXPECT_EQ(ShownFrame(*p), 3);
  // Frames 1 and 2 were never shown; frame 3 is on screen, so it does not count.
  EXPECT_EQ(p->droppedFrames(), 2);
}

TEST_F(VideoPlayerFake, SeekPauseResumeAndLoops) {
  auto* p = MakePlayer("/videos/one-second.mp4");
  p->set_isLooping(true);
  p->Play();
  // This clip opens after one poll, so the second step has it ready.
  Step(2);
  p->Pause();
  p->Seek(500);  // frame 15
  // A seek completes even while paused.
  Step();
  EXPECT_EQ(log.back(), "seekCompleted");
  EXPECT_EQ(ShownFrame(*p), 15);
  EXPECT_DOUBLE_EQ(p->timeMs(), 500);
  Step(30);  // paused: nothing moves
  EXPECT_DOUBLE_EQ(p->timeMs(), 500);
  p->Play();
  Step(15);
  EXPECT_NEAR(p->timeMs(), 750, 1);
  log.clear();
  // From 750 ms, 60 steps reach 1750 ms and cross the end at 1000 once; the next 60 cross it again
  // at 2000.
  Step(60);  // one loop point passed
  Step(60);  // and another
  EXPECT_EQ(std::count(log.begin(), log.end(), "loopPointReached"), 2);
  EXPECT_TRUE(p->isPlaying());
  EXPECT_LT(p->timeMs(), 1000);  // time wraps at each loop
  EXPECT_GE(p->timeMs(), 0);

  // Stop rewinds and stays prepared.
  p->Stop();
  Step();
  EXPECT_FALSE(p->isPlaying());
  EXPECT_TRUE(p->isPrepared());
  EXPECT_DOUBLE_EQ(p->timeMs(), 0);
  EXPECT_EQ(ShownFrame(*p), 0);
}

TEST_F(VideoPlayerFake, SeekBeforePrepareIsAppliedOnceReady) {
  auto* p = MakePlayer("/videos/three-seconds.mp4");
  p->Seek(2000);
  p->Prepare();
  Step(6);
  EXPECT_EQ(ShownFrame(*p), 60);
  // No "started": neither Play nor autoStart was used, yet the first frame is still shown, before
  // the seek completes.
  EXPECT_EQ(log, (std::vector<std::string>{"prepared", "firstFrameReady", "seekCompleted"}));
}

TEST_F(VideoPlayerFake, BadInputRaisesAnErrorAndLeavesThePlayerUsable) {
  struct Case {
    const char* path;
    double seekMs;  // < 0: none
    const char* message;
  } cases[] = {
      {"/videos/missing.mp4", -1, "No such file"},
      {"/videos/broken.mp4", -1, "Invalid data"},
      {"", -1, "No video source"},
      {"/videos/one-second.mp4", 1500, "past the end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Drops the previous case's lines, so an old error cannot satisfy the checks below.
    log.clear();
    auto* p = MakePlayer(c.path);
    p->Play();
    Step(4);
    if (c.seekMs >= 0) {
      ASSERT_TRUE(p->isPrepared());
      p->Seek(c.seekMs);
      Step();
      // Unlike a failed open, a refused seek leaves the clip prepared.
      EXPECT_TRUE(p->isPrepared());
    } else {
      EXPECT_FALSE(p->isPrepared());
    }
    ASSERT_FALSE(log.empty());
    // Searching backwards from position 0 can match only there, so this tests the prefix.
    EXPECT_EQ(log.back().rfind("error: ", 0), 0u) << log.back();
    EXPECT_NE(log.back().find(c.message), std::string::npos) << log.back();
    // The same player plays a good file afterwards.
    p->SetSource("/videos/one-second.mp4");
    p->Play();
    Step(3);
    EXPECT_TRUE(p->isPlaying());
    Destroy(p->sceneObject());
    Step();
  }
}

}  // namespace
}  // namespace engine
