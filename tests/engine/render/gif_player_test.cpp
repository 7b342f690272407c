/*
 * Checks playback of animated GIFs through the engine's frame loop, and the loading of textures
 * from a resources folder. The playback tests hand file bytes to a player component and then
 * advance time with Step, at about 16.7 ms a step, so the expected frame follows from the sum of
 * the steps since Load. The resources test writes its own picture files and works on static
 * Resources state, which it resets before and after.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/AnimatedGifPlayer.h"
#include "engine/render/RenderResources.h"
#include "support/TestEngine.h"

namespace engine {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(MORVEL_SOURCE_DIR) / "tests/engine/image/fixtures";

class GifPlayerTest : public testing_support::TestEngine {};

// anim.gif: frames of 100, 200 and 300 ms; frame 0 all red, frame 1 a green patch at (5, 5).
TEST_F(GifPlayerTest, AdvancesByTheFrameDelaysAndLoops) {
  auto* player = SceneObject::Create("gif")->AddComponent<AnimatedGifPlayer>();
  int ready = 0;
  player->onReady = [&] { ++ready; };
  // The callback is set first because Load reports readiness before it returns: the count is
  // checked with no Step in between.
  player->Load(ImageCodec::ReadFileBytes(kFixtures / "anim.gif"), "anim.gif");
  EXPECT_EQ(ready, 1);
  ASSERT_TRUE(player->isReady());
  EXPECT_EQ(player->width(), 24);
  EXPECT_EQ(player->frameCount(), 3);
  auto tex = player->texture();
  // Texture rows are bottom-up: picture row 5 is texture row 16 - 1 - 5.
  EXPECT_EQ(tex->GetPixel(5, 10), Color::red());
  // Frames are decoded as playback reaches them, so one is held now and all three after the first
  // pass.
  EXPECT_EQ(player->cachedFrames(), 1u);
  Step(5);  // 83 ms
  EXPECT_EQ(player->currentFrame(), 0);
  Step(2);  // 117 ms
  EXPECT_EQ(player->currentFrame(), 1);
  EXPECT_EQ(tex->GetPixel(5, 10), Color::green());
  Step(12);  // 317 ms
  EXPECT_EQ(player->currentFrame(), 2);
  Step(18);  // 617 ms: looped
  EXPECT_EQ(player->currentFrame(), 0);
  EXPECT_EQ(player->cachedFrames(), 3u);
  player->loop = false;
  // Playback is 17 ms into its second pass, so one more second runs past the 600 ms end; without
  // looping it stops on the last frame.
  Step(60);
  EXPECT_EQ(player->currentFrame(), 2);
  EXPECT_FALSE(player->isPlaying());
}

TEST_F(GifPlayerTest, StillPicturesCacheLimitAndBadFiles) {
  auto* still = SceneObject::Create("still")->AddComponent<AnimatedGifPlayer>();
  still->Load(ImageCodec::ReadFileBytes(kFixtures / "still.gif"), "still.gif");
  Step(30);
  EXPECT_EQ(still->currentFrame(), 0);
  EXPECT_EQ(still->texture()->width(), 5);

  auto* tight = SceneObject::Create("tight")->AddComponent<AnimatedGifPlayer>();
  // 24 x 16 pixels of 4 bytes are 1536 bytes, exactly one decoded frame.
  tight->cacheLimitBytes = 24 * 16 * 4;  // room for the first frame only
  tight->Load(ImageCodec::ReadFileBytes(kFixtures / "anim.gif"), "anim.gif");
  Step(25);  // 417 ms: frame 2, decoded again instead of kept
  EXPECT_EQ(tight->cachedFrames(), 1u);
  EXPECT_EQ(tight->currentFrame(), 2);

  auto* bad = SceneObject::Create("bad")->AddComponent<AnimatedGifPlayer>();
  EXPECT_THROW(bad->Load({'G', 'I', 'F', '8', '9', 'a', 1, 2}, "bad.gif"), ImageDecodeException);
  EXPECT_FALSE(bad->isReady());
  // The component must also survive an update after its Load has thrown.
  Step();
}

TEST_F(GifPlayerTest, TexturesLoadFromTheResourcesFolder) {
  auto root = std::filesystem::path(MORVEL_TEST_OUTPUT_DIR) / "render-resources";
  std::filesystem::create_directories(root / "Icons");
  ImageData img(3, 2);
  img.Set(0, 0, Color32(255, 0, 0, 255));
  auto png = ImageCodec::EncodePng(img);
  // The temporary stream closes at the end of the statement, so the bytes are written out before
  // Load reads them.
  std::ofstream(root / "Icons" / "star.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<long>(png.size()));
  std::ofstream(root / "Icons" / "broken.png", std::ios::binary) << "not a picture";
  Resources::Reset();
  Resources::SetRoot(root);
  RegisterRenderResourceLoaders();
  auto tex = Resources::Load<Texture2D>("Icons/star");
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->width(), 3);
  EXPECT_EQ(tex->name, "star");
  // The red pixel is in the picture's top row, which is texture row 2 - 1 - 0 = 1.
  EXPECT_EQ(tex->GetPixel(0, 1), Color::red());
  EXPECT_EQ(Resources::Load<Texture2D>("Icons/star.png")->height(), 2);
  EXPECT_EQ(Resources::Load<Texture2D>("Icons/missing"), nullptr);
  EXPECT_EQ(Resources::Load<Texture2D>("../escape"), nullptr);
  EXPECT_EQ(Resources::Load<Texture2D>("Icons/broken.png"), nullptr);
  Resources::Reset();
}

}  // namespace
}  // namespace engine
