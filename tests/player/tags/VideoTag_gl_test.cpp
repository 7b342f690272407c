// A flat video tag of a running experience, decoded by FFmpeg and drawn on its plane by the GL
// renderer offscreen; the frame is saved under build/test-output/ and each quadrant of the
// picture is checked where the plane stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "engine/audio/AudioSystem.h"
#include "engine/image/ImageCodec.h"
#include "engine/video/VideoPlayer.h"
#include "player/PlayerFixture.h"
#include "player/tags/VideoTag.h"
#include "support/OffscreenGl.h"

namespace {

constexpr int kW = 480, kH = 360;

const engine::Color32 kQuadrants[2][2] = {{{220, 40, 40, 255}, {40, 200, 60, 255}},     // top: left, right
                                          {{40, 60, 220, 255}, {235, 235, 235, 255}}};  // bottom

using testing_support::NearColour;

class VideoTagGl : public testing_support::OffscreenGlFixture<player_test::PlayerTest> {
 protected:
  VideoTagGl() : OffscreenGlFixture(kW, kH, 60) {}
  void SetUp() override {
    engine::AudioSystem::Reset();
    OffscreenGlFixture::SetUp();
    engine::VideoSystem::Reset();
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() / ("morvel-video-tag-gl-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    OffscreenGlFixture::TearDown();
    engine::AudioSystem::Reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // One second of a four-colour picture (a quadrant each), 4:2:0.
  std::string MakeVideo() {
    engine::ImageData img(160, 120);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x) img.Set(x, y, kQuadrants[y * 2 / img.height][x * 2 / img.width]);
    const auto png = dir / "quadrants.png", mp4 = dir / "quadrants.mp4";
    engine::ImageCodec::WritePng(png, img);
    const std::string cmd = "ffmpeg -nostdin -v error -y -loop 1 -framerate 30 -i \"" + png.string() +
                            "\" -t 1 -c:v libx264 -preset ultrafast -crf 4 -pix_fmt yuv420p -colorspace bt709 \"" +
                            mp4.string() + "\"";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return mp4.string();
  }
  std::filesystem::path dir;
};

TEST_F(VideoTagGl, AFlatVideoPlaysOnItsPlane) {
  mediaPaths["clip-media"] = MakeVideo();
  // Two metres ahead (the document's Z is negated in the scene), 1.6 by 1.2.
  const char* text = R"({"experience":{"id":"exp-flat","Worlds":[
    {"Id":"w","Type":"Void","Topics":[{"Id":"clip","Type":"Video2D","IsOpened":true,"Media":"clip-media",
       "Volume":1,"Size":"1.6,1.2,0","Position":"0,0,-2","IsControlsHidden":true}]}]},
    "resourceManifest":{"resources":{}}})";
  Launch(std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(text)));
  auto* tag = Tag("clip");
  ASSERT_NE(tag, nullptr);
  auto* video = tag->content->GetComponentInChildren<player::VideoTag>();
  ASSERT_NE(video, nullptr);
  ASSERT_TRUE(StepUntilReal([&] { return video->IsPrepared(); }));
  video->PlayVideo();
  ASSERT_TRUE(StepUntilReal([&] { return video->video->presentedFrames() >= 5; }));
  Step();
  ASSERT_TRUE(renderer->Screenshot(std::string(MORVEL_TEST_OUTPUT_DIR) + "/player-video-tag.png"));
  // Each quadrant where the plane shows it: the picture upright and not mirrored.
  EXPECT_TRUE(NearColour(PixelAtWorld({-0.4f, 0.3f, 2}), kQuadrants[0][0], 24));
  EXPECT_TRUE(NearColour(PixelAtWorld({0.4f, 0.3f, 2}), kQuadrants[0][1], 24));
  EXPECT_TRUE(NearColour(PixelAtWorld({-0.4f, -0.3f, 2}), kQuadrants[1][0], 24));
  EXPECT_TRUE(NearColour(PixelAtWorld({0.4f, -0.3f, 2}), kQuadrants[1][1], 24));
  // Beyond the plane's edge: not the picture.
  const engine::Color32 outside = PixelAtWorld({1.2f, 0, 2});
  for (const auto& row : kQuadrants)
    for (const auto& q : row) EXPECT_FALSE(NearColour(outside, q, 40));
}

}  // namespace
