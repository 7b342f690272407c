// Video tags on FFmpeg with small files made by ffmpeg: a 360 world video that starts by itself
// once prepared, and a flat tag video in a running experience over a playing 360 world, with
// their events and decoded frames in order, the world's sound stepping back, and the tag
// validated at the end of its video.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/audio/AudioSystem.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/video/VideoPlayer.h"
#include "engine/video/VideoFiles.h"
#include "player/PlayerFixture.h"
#include "player/tags/VideoTag.h"

namespace {

using player::VideoTag;
using testing_support::VideoFiles;

class VideoTagFfmpeg : public player_test::PlayerTest {
 protected:
  static void SetUpTestSuite() { files = new VideoFiles(); }
  static void TearDownTestSuite() {
    delete files;
    files = nullptr;
  }
  void SetUp() override {
    engine::AudioSystem::Reset();
    PlayerTest::SetUp();
    engine::VideoSystem::Reset();
  }
  void TearDown() override {
    subs.clear();
    PlayerTest::TearDown();
    engine::AudioSystem::Reset();
  }
  // A 2:1 picture of the counter pattern, 2 s at 30 fps, no sound: a small 360 video.
  static std::string Sky360() {
    const std::string path = (files->dir() / "sky360.mp4").string();
    if (!std::filesystem::exists(path)) {
      const std::string cmd =
          "ffmpeg -nostdin -v error -y -f lavfi -i \"testsrc=size=320x160:rate=30:duration=2,format=yuv420p,"
          "geq=lum='if(lt(Y,16),255*mod(floor(N/pow(2,floor(X/40))),2),lum(X,Y))':"
          "cb='if(lt(Y,8),128,cb(X,Y))':cr='if(lt(Y,8),128,cr(X,Y))'\" "
          "-c:v libx264 -preset ultrafast -crf 18 -g 30 -pix_fmt yuv420p \"" + path + "\"";
      EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    return path;
  }
  // Records the player's events and the wrapper's prepared event, in order.
  void Record(VideoTag& v) {
    engine::VideoPlayer* p = v.video.get();
    subs.emplace_back(p->started.Subscribe([this] { log.push_back("started"); }));
    subs.emplace_back(p->loopPointReached.Subscribe([this] { log.push_back("end"); }));
    subs.emplace_back(p->error.Subscribe([this](const std::string& m) { log.push_back("error " + m); }));
    subs.emplace_back(v.prepareCompletedEvent.Subscribe([this] { log.push_back("prepared"); }));
  }
  static int Shown(const VideoTag& v) {
    auto t = v.video->targetTexture();
    return t ? VideoFiles::CounterOf(t->planes()) : -1;
  }
  // Steps in real time while the decoder works; the frames shown must never go back.
  bool PlayUntil(const VideoTag& v, const std::function<bool()>& pred, double seconds = 30) {
    return StepUntilReal([&] {
      const int f = Shown(v);
      if (f >= 0) {
        inOrder = inOrder && f >= lastFrame;
        lastFrame = std::max(lastFrame, f);
      }
      return pred();
    }, seconds);
  }
  static VideoFiles* files;
  std::vector<std::string> log;
  std::vector<engine::ScopedSubscription> subs;
  bool inOrder = true;
  int lastFrame = -1;
};
VideoFiles* VideoTagFfmpeg::files = nullptr;

TEST_F(VideoTagFfmpeg, A360WorldVideoStartsOncePreparedAndPlaysItsFramesInOrder) {
  auto* sky = engine::SceneObject::Create("Sky");
  sky->AddComponent<engine::MeshFilter>()->set_sharedMesh(engine::Mesh::CreateInsideOutSphere(50));
  sky->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(std::make_shared<engine::Material>("Morvel/Sky"));
  sky->AddComponent<engine::VideoPlayer>();
  auto* v = sky->AddComponent<VideoTag>();
  Record(*v);
  v->LoadVideo(Sky360(), 1, false);
  v->LoopVideo(false);
  ASSERT_TRUE(PlayUntil(*v, [&] { return v->IsDone(); }));
  EXPECT_EQ(v->video->width(), 320);
  EXPECT_EQ(v->video->height(), 160);
  EXPECT_EQ(log, (std::vector<std::string>{"prepared", "started", "prepared", "end"}));
  EXPECT_TRUE(inOrder);
  EXPECT_GE(lastFrame, 55);  // through to the end of its 60 frames
  // The sky's material shows the video's texture.
  EXPECT_EQ(sky->GetComponent<engine::MeshRenderer>()->material()->mainTexture(), v->video->targetTexture());
}

std::shared_ptr<model::ExperienceEssentials> FilmWithClip() {
  const char* text = R"({"experience":{"id":"exp-clip","Worlds":[
    {"Id":"lobby","Type":"Void","Topics":[{"Id":"to-film","Type":"Door","HasBubble":true,
       "ToDestination":{"Type":"Scene","Scene":"film"}}]},
    {"Id":"film","Type":"Video360","Media":"sky-media","Loop":true,"VideoVolume":0.5,"Topics":[
       {"Id":"clip","Type":"Video2D","IsOpened":true,"IsStarable":true,"Media":"clip-media","Volume":1,
        "Size":"1.6,1.2,0","Position":"0,0,2"}]}]},
    "resourceManifest":{"resources":{}}})";
  return std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(text));
}

TEST_F(VideoTagFfmpeg, AFlatTagVideoPlaysOverThe360WorldAndValidatesItsTagAtTheEnd) {
  mediaPaths["sky-media"] = Sky360();
  mediaPaths["clip-media"] = (*files)["counter.mp4"];
  ASSERT_TRUE(files->error.empty()) << files->error;
  Launch(FilmWithClip());
  Click("to-film", 0);
  // The clip's tag is drawn with the world: its video starts preparing then.
  ASSERT_TRUE(StepUntil([&] { return Tag("clip") != nullptr; }, 120));
  auto* tag = Tag("clip");
  auto* v = tag->content->GetComponentInChildren<VideoTag>();
  ASSERT_NE(v, nullptr);
  Record(*v);
  ASSERT_TRUE(StepUntilReal([&] { return exp->FindWorld("film")->videoTagElement &&
                                         exp->FindWorld("film")->videoTagElement->isPlaying(); }));
  engine::VideoPlayer* worldVideo = exp->FindWorld("film")->videoTagElement.get();
  // Opened without a bubble, the tag plays its video as it appears, over the world's, a fifth as
  // loud however many frames it took to start.
  ASSERT_TRUE(StepUntilReal([&] { return v->IsPlaying() && v->EventCalled; }));
  EXPECT_EQ(v->video->width(), 320);
  EXPECT_TRUE(v->video->info().hasAudio);
  EXPECT_FLOAT_EQ(worldVideo->volume(), 0.5f * VideoTag::DuckFactor);
  EXPECT_FALSE(tag->IsCompleted());
  ASSERT_TRUE(PlayUntil(*v, [&] { return v->IsDone(); }));
  // Ready to play, started by its tag, first frame shown, played to its end. The first frame may
  // come before the tag appears and starts it (the world's start waits on its own preparations).
  EXPECT_TRUE(log == (std::vector<std::string>{"prepared", "started", "prepared", "end"}) ||
              log == (std::vector<std::string>{"prepared", "prepared", "started", "end"}))
      << ::testing::PrintToString(log);
  EXPECT_TRUE(inOrder);
  EXPECT_GE(lastFrame, 55);
  // Paused at its end (it does not loop): the world's video gets its own volume back.
  EXPECT_FALSE(v->IsPlaying());
  EXPECT_FLOAT_EQ(worldVideo->volume(), 0.5f);
  Step(2);
  EXPECT_TRUE(tag->IsCompleted());
  EXPECT_EQ(exp->WonStar, 1);
  EXPECT_FLOAT_EQ(worldVideo->volume(), 0.5f);
}

}  // namespace
