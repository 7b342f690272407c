// A video on the sky sphere, mono and top-bottom stereo: the sky material takes the player's YUV
// texture as it takes a picture. The frames are saved under build/test-output/ and checked
// against the blocks of the equirectangular picture the video was made from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "engine/core/SceneObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/video/VideoPlayer.h"
#include "support/OffscreenGl.h"
#include "support/TestEngine.h"

namespace engine {
namespace {

constexpr int kW = 320, kH = 240;
constexpr int kCols = 9, kRows = 5, kBlock = 32;

// Left eye (and mono) blocks, and the right eye's.
Color32 BlockColour(int col, int row, int eye) {
  auto c = static_cast<uint8_t>(col * 28 + 10), r = static_cast<uint8_t>(row * 50 + 20);
  return eye == 0 ? Color32(c, r, static_cast<uint8_t>(255 - col * 20), 255) : Color32(r, static_cast<uint8_t>(255 - c), c, 255);
}

// The block a direction falls in (the sky sphere's convention, Mesh.h).
Color32 SkyColour(const Vector3& dir, int eye) {
  Vector3 d = dir.normalized();
  float u = 0.5f + std::atan2(d.x, d.z) / (2 * Mathf::PI);
  float v = 0.5f + std::asin(d.y) / Mathf::PI;
  return BlockColour(static_cast<int>(u * kCols), static_cast<int>((1 - v) * kRows), eye);
}

::testing::AssertionResult Near(Color32 actual, Color32 expected, int tolerance = 14) {
  return testing_support::NearColour(actual, expected, tolerance);
}

class VideoSkyGl : public testing_support::GlTestEngine {
 protected:
  VideoSkyGl() : GlTestEngine(kW, kH, 90) {}
  void SetUp() override {
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() / ("morvel-video-sky-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    GlTestEngine::SetUp();
    VideoSystem::Reset();
  }
  void TearDown() override {
    GlTestEngine::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  enum class Layout { Mono, TopBottom, LeftRight };
  // A one-second H.264 video of the block picture; stereo puts the left eye above or left of the
  // right eye.
  std::string MakeVideo(Layout layout) {
    const int pw = kCols * kBlock, ph = kRows * kBlock;
    ImageData img(layout == Layout::LeftRight ? 2 * pw : pw, layout == Layout::TopBottom ? 2 * ph : ph);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        img.Set(x, y, BlockColour((x % pw) / kBlock, (y % ph) / kBlock, x / pw + y / ph));
    auto png = dir / "sky.png";
    auto mp4 = dir / ("sky-" + std::to_string(static_cast<int>(layout)) + ".mp4");
    ImageCodec::WritePng(png, img);
    std::string cmd = "ffmpeg -nostdin -v error -y -loop 1 -framerate 30 -i \"" + png.string() +
                      "\" -t 1 -c:v libx264 -preset ultrafast -crf 4 -pix_fmt yuv420p -colorspace bt709 \"" +
                      mp4.string() + "\"";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return mp4.string();
  }
  VideoPlayer* VideoSky(const std::string& file, std::shared_ptr<Material>& m) {
    auto* o = SceneObject::Create("Sky");
    o->AddComponent<MeshFilter>()->set_sharedMesh(Mesh::CreateInsideOutSphere(50));
    auto* r = o->AddComponent<MeshRenderer>();
    m = std::make_shared<Material>("Morvel/Sky");
    r->set_sharedMaterial(m);
    auto* p = o->AddComponent<VideoPlayer>();  // takes the renderer's material
    p->SetSource(file);
    p->Prepare();
    EXPECT_TRUE(StepUntilReal([&] { return m->mainTexture() != nullptr; }));
    return p;
  }
  Color32 At(const Vector3& world) {
    Vector3 s = cam->WorldToScreenPoint(world);
    return renderer->ReadPixel(static_cast<int>(s.x), static_cast<int>(s.y));
  }
  void Save(const std::string& name) {
    EXPECT_TRUE(renderer->Screenshot(std::string(MORVEL_TEST_OUTPUT_DIR) + "/" + name));
  }
  std::filesystem::path dir;
};

const Vector3 kLooks[] = {{0, 0, 10}, {3, 2, 10}, {-4, -3, 10}, {10, 0, 2}, {-10, 1, -1}};

TEST_F(VideoSkyGl, MonoVideoSky) {
  std::shared_ptr<Material> m;
  auto* p = VideoSky(MakeVideo(Layout::Mono), m);
  ASSERT_TRUE(p->isPrepared());
  EXPECT_EQ(m->mainTexture()->format(), TextureFormat::YUV420);
  Step();
  Save("video_sky_mono_front.png");
  for (const Vector3& w : {kLooks[0], kLooks[1], kLooks[2]}) EXPECT_TRUE(Near(At(w), SkyColour(w, 0)));
  cam->transform().set_rotation(Quaternion::Euler(0, 90, 0));
  Step();
  Save("video_sky_mono_right.png");
  for (const Vector3& w : {kLooks[3]}) EXPECT_TRUE(Near(At(w), SkyColour(w, 0)));
}

TEST_F(VideoSkyGl, MonoVideoSkyOver180Degrees) {
  std::shared_ptr<Material> m;
  auto* p = VideoSky(MakeVideo(Layout::Mono), m);
  ASSERT_TRUE(p->isPrepared());
  m->EnableKeyword("MEDIA_180");  // the picture covers the front half
  Step();
  Save("video_sky_180_front.png");
  // Straight ahead is still the middle; 45 degrees right is three quarters across the picture.
  EXPECT_TRUE(Near(At({0, 0, 10}), BlockColour(4, 2, 0)));
  EXPECT_TRUE(Near(At({5, 0, 5}), BlockColour(6, 2, 0)));
  cam->transform().set_rotation(Quaternion::Euler(0, 180, 0));
  Step();
  EXPECT_TRUE(Near(At({0, 0, -10}), Color32(0, 0, 0, 255)));  // behind: nothing
}

TEST_F(VideoSkyGl, StereoVideoSkyShowsEachEyeItsHalf) {
  struct Case {
    Layout layout;
    const char* keyword;
    const char* name;
  } cases[] = {{Layout::TopBottom, "STEREO_TOP_BOTTOM", "top_bottom"}, {Layout::LeftRight, "STEREO_LEFT_RIGHT", "left_right"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<Material> m;
    auto* p = VideoSky(MakeVideo(c.layout), m);
    ASSERT_TRUE(p->isPrepared());
    m->DisableKeyword("MONOSCOPIC");
    m->EnableKeyword(c.keyword);
    for (int eye = 0; eye < 2; ++eye) {
      SCOPED_TRACE(eye);
      cam->stereoEye = eye == 0 ? StereoEye::Left : StereoEye::Right;
      Step();
      Save(std::string("video_sky_") + c.name + (eye == 0 ? "_left.png" : "_right.png"));
      for (const Vector3& w : {kLooks[0], kLooks[1], kLooks[2]}) EXPECT_TRUE(Near(At(w), SkyColour(w, eye)));
    }
    Destroy(p->sceneObject());
    Step();
  }
}

}  // namespace
}  // namespace engine
