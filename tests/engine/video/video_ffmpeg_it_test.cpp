// VideoPlayer on FFmpeg with real files made by ffmpeg (VideoFiles.h), the null sound backend and
// the engine stepped in real time while the decoder works on its own threads.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "VideoFiles.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/openal/OpenALBackend.h"
#include "engine/audio/openal/OpenALStreamVoice.h"
#include "engine/core/SceneObject.h"
#include "engine/video/VideoPlayer.h"
#include "support/TestEngine.h"

namespace engine {
namespace {

using testing_support::VideoFiles;

// Plays the generated videos through a real player and judges it by what comes out: the events
// raised, the clock and the picture on the target texture. MakePlayer turns each event into a
// string in log. A test then steps the engine until a condition holds and compares log, times and
// the frame number read back by Shown. The files are shared by the suite, while log and subs
// belong to one test; the tests that loop over files or backends clear log and use a new player on
// each pass.
class VideoFfmpeg : public testing_support::TestEngine {
 protected:
  // Kept for the whole suite so that a file several tests use, such as counter.mp4, is made by
  // ffmpeg only once per process.
  static void SetUpTestSuite() { files = new VideoFiles(); }
  static void TearDownTestSuite() {
    delete files;
    files = nullptr;
  }
  void SetUp() override {
    TestEngine::SetUp();
    VideoSystem::Reset();
    AudioSystem::Reset();
  }
  void TearDown() override {
    // The handlers write to log through this, so they are dropped before the engine is torn down.
    subs.clear();
    TestEngine::TearDown();
    // Reset after a test as well as before it, because some tests switch the sound to OpenAL.
    AudioSystem::Reset();
  }
  // Looking the name up in files makes the file if it has a recipe. A name without one, such as
  // missing.mp4, gives a path where nothing exists. The offset is where the video starts in the
  // file: 128 for head.mp4.
  VideoPlayer* MakePlayer(const std::string& file, int64_t offset = 0) {
    auto* p = SceneObject::Create("Video")->AddComponent<VideoPlayer>();
    p->SetSource(file.empty() ? "" : (*files)[file], offset);
    // VideoFiles does not clear its error, so after one failed ffmpeg run this reports for each
    // later player of the same process too.
    EXPECT_TRUE(files->error.empty()) << files->error;
    const char* names[] = {"prepared", "started", "firstFrameReady", "loopPointReached", "seekCompleted"};
    Event<>* events[] = {&p->prepared, &p->started, &p->firstFrameReady, &p->loopPointReached, &p->seekCompleted};
    // names and events are paired by index and 5 is the length of both: a further event needs an
    // entry in each and a higher bound.
    for (int i = 0; i < 5; ++i) {
      std::string n = names[i];
      subs.emplace_back(events[i]->Subscribe([this, n] { log.push_back(n); }));
    }
    subs.emplace_back(p->error.Subscribe([this](const std::string& m) { log.push_back("error: " + m); }));
    return p;
  }
  // Steps until pred holds, each step once the decoder has the next picture ready (or 100 ms
  // have passed): the engine runs faster than real time, and a loaded machine must not turn
  // that into dropped frames or a held clock.
  bool StepPaced(const VideoPlayer* p, const std::function<bool()>& pred, double seconds = 30) {
    // The limit counts real seconds, not engine time.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // pred runs once before each step, so a condition that already holds costs no step, and a pred
    // that counts its own calls can set the number of steps.
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      auto wait = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
      // A player that is not playing skips this wait and is stepped at once.
      while (p->isPlaying() && !p->frameReady() && std::chrono::steady_clock::now() < wait)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      engine->Step(kDt);
    }
    return true;
  }
  int Count(const std::string& e) const { return static_cast<int>(std::count(log.begin(), log.end(), e)); }
  // Gives -1 while there is no texture or no Y plane. The number is eight blocks of 40 pixels,
  // lowest bit on the left: frame 45 = 1 + 4 + 8 + 32 is bright at x = 20, 100, 140 and 220.
  static int Shown(const VideoPlayer& p) { return p.targetTexture() ? VideoFiles::CounterOf(p.targetTexture()->planes()) : -1; }

  static VideoFiles* files;
  std::vector<std::string> log;
  std::vector<ScopedSubscription> subs;
};
VideoFiles* VideoFfmpeg::files = nullptr;

TEST_F(VideoFfmpeg, LoopingPlaybackRaisesEventsInOrderAndFollowsTheClock) {
  for (const char* file : {"counter.mp4", "counter.webm"}) {
    SCOPED_TRACE(file);
    log.clear();
    auto* p = MakePlayer(file);
    p->set_isLooping(true);
    p->autoStart = true;
    p->Prepare();
    // An error also fills log, so a failed preparation ends the wait at once and the next line
    // prints its message.
    ASSERT_TRUE(StepUntilReal([&] { return p->isPrepared() || !log.empty(); }));
    ASSERT_TRUE(p->isPrepared()) << (log.empty() ? "" : log.back());
    EXPECT_EQ(p->width(), 320);
    EXPECT_EQ(p->height(), 240);
    EXPECT_DOUBLE_EQ(p->frameRate(), 30);
    EXPECT_EQ(p->frameCount(), 60);
    EXPECT_NEAR(p->lengthMs(), 2000, 40);
    EXPECT_EQ(p->info().hasAudio, std::string(file) == "counter.mp4");

    double start = engine->unscaledTime(), last = 0;
    bool monotonic = true, pictureMatches = true;
    ASSERT_TRUE(StepPaced(p, [&] {
      double t = p->time();
      // Checked in the first pass only, since the time falls back at the loop point.
      if (Count("loopPointReached") == 0) {
        monotonic = monotonic && t >= last;
        last = t;
        // The picture on the texture is the frame the player reports.
        if (p->frame() >= 0) pictureMatches = pictureMatches && Shown(*p) == p->frame();
      }
      return Count("loopPointReached") == 2;
    }));
    double elapsed = engine->unscaledTime() - start;
    EXPECT_TRUE(monotonic);
    EXPECT_TRUE(pictureMatches);
    // Two passes of two seconds on the engine clock.
    EXPECT_NEAR(elapsed, 4.0, 0.1);
    // A loop raises loopPointReached but neither started nor firstFrameReady again.
    EXPECT_EQ(log, (std::vector<std::string>{"prepared", "started", "firstFrameReady", "loopPointReached",
                                             "loopPointReached"}));
    EXPECT_TRUE(p->isPlaying());
    EXPECT_LT(p->timeMs(), 300);  // early in the third pass
    EXPECT_EQ(p->droppedFrames(), 0);
    Destroy(p->sceneObject());
    Step();
  }
}

TEST_F(VideoFfmpeg, ExactSeekShowsTheFrameAtThatTime) {
  struct Source {
    const char* file;
    int64_t offset;
  } sources[] = {{"counter.mp4", 0}, {"counter.webm", 0}, {"head.mp4", 128}, {"counter444.mp4", 0}};
  // At 30 fps the frame is the whole part of ms * 30 / 1000: 420 gives 12.6, so 12, and 1950 gives
  // 58.5, so 58. With a key frame every 30 frames, only 1000 and 0 land on one; the others need
  // decoding onwards from it. The order seeks both backwards and forwards.
  struct Target {
    double ms;
    int frame;
  } targets[] = {{1500, 45}, {1000, 30}, {420, 12}, {1950, 58}, {0, 0}};
  for (const auto& s : sources) {
    SCOPED_TRACE(s.file);
    log.clear();
    auto* p = MakePlayer(s.file, s.offset);
    p->Prepare();
    ASSERT_TRUE(StepUntilReal([&] { return p->isPrepared() || !log.empty(); }));
    ASSERT_TRUE(p->isPrepared()) << (log.empty() ? "" : log.back());
    ASSERT_TRUE(StepUntilReal([&] { return Shown(*p) >= 0; }));
    EXPECT_EQ(Shown(*p), 0);  // the first picture shows while paused
    for (const auto& t : targets) {
      SCOPED_TRACE(t.ms);
      // Counted before the seek, so that the event of an earlier target cannot end the wait.
      int done = Count("seekCompleted");
      p->Seek(t.ms);
      ASSERT_TRUE(StepUntilReal([&] { return Count("seekCompleted") > done; }));
      EXPECT_EQ(Shown(*p), t.frame);
      EXPECT_EQ(p->frame(), t.frame);
      // The time stays as asked and is not rounded to the frame's start: 420, not 400.
      EXPECT_DOUBLE_EQ(p->timeMs(), t.ms);
      EXPECT_FALSE(p->isPlaying());
    }
    Destroy(p->sceneObject());
    Step();
  }
}

TEST_F(VideoFfmpeg, PauseHoldsTheVideoAndPlayResumesIt) {
  auto* p = MakePlayer("counter.mp4");
  p->Play();
  ASSERT_TRUE(StepPaced(p, [&] { return p->timeMs() >= 500; }));
  p->Pause();
  Step();
  double held = p->timeMs();
  int frame = Shown(*p);
  for (int i = 0; i < 30; ++i) StepUntilReal([] { return true; });
  EXPECT_DOUBLE_EQ(p->timeMs(), held);
  EXPECT_EQ(Shown(*p), frame);
  p->Play();
  double resumedAt = engine->unscaledTime();
  ASSERT_TRUE(StepPaced(p, [&] { return p->timeMs() >= held + 500; }));
  // A clock that had run on during the pause would get here sooner; 50 ms is allowed for the size
  // of the steps.
  EXPECT_GE(engine->unscaledTime() - resumedAt, 0.45);
  EXPECT_GT(Shown(*p), frame);
  EXPECT_EQ(Count("started"), 2);
}

TEST_F(VideoFfmpeg, SoundPlaysThroughAnOpenALStreamAndDrivesTheClock) {
  if (!AudioSystem::UseOpenAL(true)) GTEST_SKIP() << "no OpenAL loopback device";
  auto al = std::dynamic_pointer_cast<OpenALBackend>(AudioSystem::backend());
  ASSERT_NE(al, nullptr);
  auto* p = MakePlayer("counter.mp4");
  p->Play();
  ASSERT_TRUE(StepPaced(p, [&] { return p->timeMs() >= 1000; }));
  EXPECT_NE(dynamic_cast<OpenALStreamVoice*>(p->voice()), nullptr);
  EXPECT_GT(al->TakePeakLevel(), 0.05f);  // the sine came out of the mixer
  EXPECT_EQ(Shown(*p), p->frame());
  // The clock is what OpenAL has played: it stays within a buffer queue of the engine's time.
  double start = engine->unscaledTime(), from = p->timeMs();
  int steps = 0;
  // Runs exactly 30 steps: the 31st call of pred is the first to see more than 30.
  StepPaced(p, [&] { return ++steps > 30; });
  EXPECT_NEAR(p->timeMs() - from, (engine->unscaledTime() - start) * 1000, 60);
  p->SetMute(true);
  Step(3);
  // The result is dropped on purpose: this takes away the peak from before the mute, so the next
  // reading covers the ten silent steps.
  al->TakePeakLevel();
  Step(10);
  EXPECT_LT(al->TakePeakLevel(), 0.01f);
}

TEST_F(VideoFfmpeg, PicturesGoOnWhereTheSoundStopsShort) {
  auto* p = MakePlayer("shortsound.mp4");
  p->Play();
  double start = -1;
  ASSERT_TRUE(StepPaced(p, [&] {
    // Timed from the first check that finds the player playing, which leaves preparation out. The
    // sound ends after 0.5 s, and a clock that stopped with it would never reach the end at 2 s.
    if (start < 0 && p->isPlaying()) start = engine->unscaledTime();
    return p->reachedEnd();
  }, 20));
  EXPECT_TRUE(p->info().hasAudio);
  EXPECT_NEAR(engine->unscaledTime() - start, 2.0, 0.1);
  EXPECT_EQ(Count("loopPointReached"), 1);
}

TEST_F(VideoFfmpeg, BadInputRaisesAnErrorEvent) {
  struct Case {
    const char* file;
    int64_t offset;
    double seekMs;  // >= 0: a good file sought there
    const char* message;
  } cases[] = {
      {"missing.mp4", 0, -1, "No such file"},
      {"truncated.mp4", 0, -1, "Cannot read video"},
      {"corrupt.mp4", 0, -1, "Cannot read video"},
      {"unknown.avi", 0, -1, "Unsupported video codec"},
      {"tiny.mp4", 128, -1, "shorter than its 128-byte head"},
      {"counter.mp4", 0, 2500, "past the end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    log.clear();
    auto* p = MakePlayer(c.file, c.offset);
    p->Prepare();
    ASSERT_TRUE(StepUntilReal([&] { return p->isPrepared() || !log.empty(); }));
    if (c.seekMs >= 0) {
      ASSERT_TRUE(p->isPrepared());
      // The file is 2000 ms long. Unlike a failed preparation, this error has to arrive within a
      // single step.
      p->Seek(c.seekMs);
      Step();
    }
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("error: ", 0), 0u) << log.back();
    EXPECT_NE(log.back().find(c.message), std::string::npos) << log.back();
    // A refused seek leaves the player prepared; a file that cannot be opened never gets there.
    EXPECT_EQ(p->isPrepared(), c.seekMs >= 0);
    Destroy(p->sceneObject());
    Step();
  }
}

TEST_F(VideoFfmpeg, PictureAndSoundStayWithinFortyMilliseconds) {
  for (bool openal : {false, true}) {
    SCOPED_TRACE(openal ? "OpenAL loopback" : "null sound");
    // Passes over this round only, so the result with null sound still counts.
    if (openal && !AudioSystem::UseOpenAL(true)) continue;
    log.clear();
    auto* p = MakePlayer("avsync.mp4");
    std::vector<double> beeps, flashes;
    // Far enough below zero for the beep at time 0 to pass the half-second rule.
    double lastBeep = -10;
    // The stream time of each beep's first loud sample as the voice takes it.
    subs.emplace_back(p->prepared.Subscribe([&] {
      ASSERT_NE(p->voice(), nullptr);
      p->voice()->stream()->tap = [&](double pts, const float* frames, int count) {
        for (int i = 0; i < count; ++i) {
          double t = pts + static_cast<double>(i) / 48000;
          // frames holds interleaved stereo, of which the left sample is read. A beep is a 0.1 s
          // sine that crosses the threshold many times; the 0.5 s gap keeps its first loud sample
          // only, yet lets through the next beep a second later.
          if (std::abs(frames[2 * i]) > 0.2f && t - lastBeep > 0.5) beeps.push_back(lastBeep = t);
        }
      };
    }));
    p->Prepare();
    ASSERT_TRUE(StepUntilReal([&] { return p->isPrepared(); }));
    p->Play();  // after the tap is on: an OpenAL voice takes its first buffers at once
    bool wasWhite = false;
    // The clock when each white frame reaches the texture.
    ASSERT_TRUE(StepPaced(p, [&] {
      const auto& planes = p->targetTexture() ? p->targetTexture()->planes() : TexturePlanes{};
      // The middle of the 160 x 120 picture, where luma is near 235 in a white frame and near 16
      // in a black one.
      bool white = planes.data[0] && planes.data[0][60 * planes.stride[0] + 80] > 128;
      if (white && !wasWhite) flashes.push_back(p->clock());
      wasWhite = white;
      return p->reachedEnd() || (!log.empty() && log.back().rfind("error", 0) == 0);
    }, 60));
    ASSERT_EQ(flashes.size(), 10u);
    ASSERT_EQ(beeps.size(), 10u);
    double worst = 0;
    for (size_t i = 0; i < flashes.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(flashes[i], static_cast<double>(i), 0.05);
      EXPECT_NEAR(flashes[i], beeps[i], 0.040);
      worst = std::max(worst, std::abs(flashes[i] - beeps[i]));
    }
    RecordProperty(openal ? "worst_av_offset_ms_openal" : "worst_av_offset_ms_null", static_cast<int>(std::lround(worst * 1000)));
    // The prepared handler refers to locals of this pass, so it must go before they do.
    subs.clear();
    Destroy(p->sceneObject());
    Step();
  }
}

}  // namespace
}  // namespace engine
