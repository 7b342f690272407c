/*
 * Exercises the image codec and the GIF decoder on pictures built in memory and on fixture files
 * from the source tree. Gradients are encoded, decoded again and compared, exactly for PNG and
 * within a tolerance for JPEG. Damaged or missing input must end in an ImageDecodeException whose
 * message names the source. GIF frames are checked twice, against pixels known in advance and
 * against stb_image run over the same bytes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <stb_image.h>

#include "engine/image/GifDecoder.h"
#include "engine/image/ImageCodec.h"

namespace engine {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(MORVEL_SOURCE_DIR) / "tests/engine/image/fixtures";

// Red grows from left to right and green from top to bottom, so a mirrored or flipped picture no
// longer matches. At width 64, x = 3 gives 3 * 255 / 63 = 12. Both sides must be at least 2,
// because the divisors are w - 1 and h - 1.
ImageData Gradient(int w, int h) {
  ImageData img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img.Set(x, y, Color32(static_cast<uint8_t>(x * 255 / (w - 1)), static_cast<uint8_t>(y * 255 / (h - 1)), 128, 255));
  return img;
}

// Takes the largest difference over the four channels, alpha included, so one tolerance covers the
// whole pixel.
int MaxChannelDiff(Color32 a, Color32 b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

TEST(ImageCodec, PngRoundTripIsExactAndJpegIsClose) {
  ImageData src = Gradient(64, 32);
  src.Set(3, 5, Color32(10, 20, 30, 40));  // PNG keeps alpha
  ImageData png = ImageCodec::Decode(ImageCodec::EncodePng(src), "mem.png");
  ASSERT_EQ(png.width, 64);
  ASSERT_EQ(png.height, 32);
  EXPECT_EQ(png.pixels, src.pixels);

  // JPEG stores no alpha, so the translucent pixel is made opaque before encoding.
  src.Set(3, 5, Color32(10, 20, 30, 255));
  auto jpegBytes = ImageCodec::EncodeJpeg(src, 95);
  EXPECT_EQ(DetectImageFormat(jpegBytes.data(), jpegBytes.size()), ImageFormat::Jpeg);
  ImageData jpg = ImageCodec::Decode(jpegBytes, "mem.jpg");
  ASSERT_EQ(jpg.width, 64);
  ASSERT_EQ(jpg.height, 32);
  // Row order kept: top-left dark, bottom-right bright.
  EXPECT_LE(MaxChannelDiff(jpg.At(0, 0), src.At(0, 0)), 12);
  // Lossy compression shifts the values a little, so each channel may be off by up to 12. A
  // flipped picture would miss by far more, since green differs by 255 between the top and bottom
  // rows.
  EXPECT_LE(MaxChannelDiff(jpg.At(63, 31), src.At(63, 31)), 12);
  EXPECT_LE(MaxChannelDiff(jpg.At(40, 10), src.At(40, 10)), 12);
  int w = 0, h = 0;
  // Both sizes start at 0, so the checks below pass only if ReadSize filled them in from the
  // encoded bytes.
  ImageCodec::ReadSize(jpegBytes.data(), jpegBytes.size(), "mem.jpg", w, h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
}

TEST(ImageCodec, CorruptInputThrowsNamingTheSource) {
  auto png = ImageCodec::EncodePng(Gradient(32, 32));
  auto jpg = ImageCodec::EncodeJpeg(Gradient(64, 64), 90);
  auto gif = ImageCodec::ReadFileBytes(kFixtures / "anim.gif");
  // The name serves twice: it is passed to Decode as the source and then expected back in the
  // exception.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The cuts fall at different depths. Eight bytes are exactly the PNG signature and six are the
  // GIF signature with its version, so those two cases end before any picture size has been given.
  std::vector<Case> cases = {
      {"empty.png", {}},
      {"garbage.jpg", std::vector<uint8_t>(100, 0x5A)},
      {"png-truncated.png", std::vector<uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2))},
      {"png-header-only.png", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
      {"jpeg-truncated.jpg", std::vector<uint8_t>(jpg.begin(), jpg.begin() + static_cast<long>(jpg.size() / 2))},
      {"jpeg-header-only.jpg", std::vector<uint8_t>(jpg.begin(), jpg.begin() + 4)},
      {"gif-truncated.gif", std::vector<uint8_t>(gif.begin(), gif.begin() + 60)},
      {"gif-header-only.gif", std::vector<uint8_t>(gif.begin(), gif.begin() + 6)},
  };
  // A PNG whose header claims a huge picture is refused before any allocation.
  auto huge = png;
  // Changing the top byte alone turns the width from 32 (0x00000020) into 0x7F000020, more than
  // two billion pixels.
  huge[16] = 0x7F;  // width, big-endian, bytes 16..19
  cases.push_back({"huge.png", huge});
  for (auto& c : cases) {
    // A try block is used because the exception's contents are inspected as well as its type.
    // ADD_FAILURE does not end the test, so the remaining cases still run.
    try {
      ImageCodec::Decode(c.bytes, c.name);
      ADD_FAILURE() << c.name << " decoded";
    } catch (const ImageDecodeException& e) {
      EXPECT_EQ(e.source(), c.name);
      EXPECT_NE(std::string(e.what()).find(c.name), std::string::npos) << e.what();
    }
  }
}

TEST(ImageCodec, MissingFileNamesThePath) {
  try {
    ImageCodec::DecodeFile("/nonexistent/picture.jpg");
    FAIL();
  } catch (const ImageDecodeException& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/picture.jpg"), std::string::npos);
  }
}

TEST(ImageCodec, ResizeKeepsFlatColourAndFlipReversesRows) {
  ImageData img(40, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) img.Set(x, y, y < 20 ? Color32(200, 0, 0, 255) : Color32(0, 0, 200, 255));
  // Each output pixel stands for a 4 by 4 block. Row 1 covers source rows 4 to 7 and row 8 covers
  // rows 32 to 35, both well away from the colour edge at row 20, so filtering has nothing to
  // blend and the colours must stay exact.
  ImageData small = ImageCodec::Resize(img, 10, 10);
  ASSERT_EQ(small.width, 10);
  ASSERT_EQ(small.height, 10);
  EXPECT_EQ(small.At(5, 1), Color32(200, 0, 0, 255));
  EXPECT_EQ(small.At(5, 8), Color32(0, 0, 200, 255));
  ImageData flipped = ImageCodec::FlipVertical(img);
  EXPECT_EQ(flipped.At(0, 0), Color32(0, 0, 200, 255));
  EXPECT_THROW(ImageCodec::Resize(img, 0, 3), std::invalid_argument);
}

TEST(GifDecoder, AnimatedFramesDelaysAndDisposal) {
  auto gif = GifDecoder::FromFile(kFixtures / "anim.gif");
  EXPECT_EQ(gif.width(), 24);
  EXPECT_EQ(gif.height(), 16);
  ASSERT_EQ(gif.frameCount(), 3);
  EXPECT_TRUE(gif.animated());
  // In a GIF a loop count of 0 means repeat forever; a file with a single frame reports -1
  // instead, as a later test shows.
  EXPECT_EQ(gif.loopCount(), 0);
  // GIF files store delays in hundredths of a second, so 100 ms is a stored value of 10.
  EXPECT_EQ(gif.delayMs(0), 100);
  EXPECT_EQ(gif.delayMs(1), 200);
  EXPECT_EQ(gif.delayMs(2), 300);
  const Color32 red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255), clear(0, 0, 0, 0);
  EXPECT_EQ(gif.Frame(0).At(5, 5), red);
  EXPECT_EQ(gif.Frame(1).At(5, 5), green);
  // Frame 1 covers only part of the canvas, and outside its patch the red of frame 0 remains.
  EXPECT_EQ(gif.Frame(1).At(0, 0), red);
  const ImageData& f2 = gif.Frame(2);
  EXPECT_EQ(f2.At(5, 5), clear);   // frame 1's patch went back to background
  EXPECT_EQ(f2.At(12, 8), red);    // transparent pixel of frame 2 shows what lies below
  EXPECT_EQ(f2.At(13, 8), blue);
  EXPECT_EQ(f2.At(0, 0), red);
  // Going back restarts from the first frame.
  EXPECT_EQ(gif.Frame(1).At(5, 5), green);
  // Valid indexes run from 0 to 2 here, so 3 is the first one past the end.
  EXPECT_THROW(gif.Frame(3), std::out_of_range);
  EXPECT_THROW(gif.delayMs(-1), std::out_of_range);
}

// stb_image decodes the same files; both must agree pixel for pixel. Only where a frame was
// disposed to the background do they part: stb puts the previous picture back, browsers (and
// this decoder) clear the area, so frames after such a disposal are left out here.
TEST(GifDecoder, MatchesReferenceDecoder) {
  struct Case {
    const char* name;
    int framesToCompare;
  };
  // anim.gif has three frames, but frame 1 is cleared to the background before frame 2 is drawn,
  // so only frames 0 and 1 can be compared.
  for (auto [name, framesToCompare] : {Case{"anim.gif", 2}, Case{"interlaced.gif", 1}, Case{"still.gif", 1}}) {
    auto bytes = ImageCodec::ReadFileBytes(kFixtures / name);
    int* delays = nullptr;
    int w = 0, h = 0, frames = 0, comp = 0;
    // The last argument asks for four channels whatever the file holds, which matches the RGBA
    // layout of ImageData.
    stbi_uc* ref = stbi_load_gif_from_memory(bytes.data(), static_cast<int>(bytes.size()), &delays, &w, &h, &frames,
                                             &comp, 4);
    ASSERT_NE(ref, nullptr) << name;
    GifDecoder gif(bytes, name);
    ASSERT_EQ(gif.frameCount(), frames) << name;
    for (int f = 0; f < framesToCompare; ++f) {
      const ImageData& img = gif.Frame(f);
      EXPECT_EQ(gif.delayMs(f), delays[f]) << name;
      // Mismatches are counted first and checked once per frame, so a bad frame gives one message
      // instead of one per pixel.
      int mismatches = 0;
      for (int i = 0; i < w * h; ++i) {
        // The reference holds all frames back to back. In a 24 by 16 picture a frame takes 24 * 16
        // * 4 = 1536 bytes, so frame 1 starts at byte 1536.
        const uint8_t* r = ref + (static_cast<size_t>(f) * w * h + i) * 4;
        const uint8_t* m = &img.pixels[static_cast<size_t>(i) * 4];
        // Transparent pixels may differ in their (invisible) colour.
        bool same = r[3] == 0 && m[3] == 0 ? true : std::equal(r, r + 4, m);
        mismatches += same ? 0 : 1;
      }
      EXPECT_EQ(mismatches, 0) << name << " frame " << f;
    }
    // The pixels and the delays are separate blocks allocated by stb_image, so each is released
    // through its own free function.
    stbi_image_free(ref);
    stbi_image_free(delays);
  }
}

TEST(GifDecoder, SingleFrameIsAStillPicture) {
  auto bytes = ImageCodec::ReadFileBytes(kFixtures / "still.gif");
  GifDecoder gif(bytes, "still.gif");
  EXPECT_FALSE(gif.animated());
  EXPECT_EQ(gif.loopCount(), -1);
  ImageData img = ImageCodec::Decode(bytes, "still.gif");
  EXPECT_EQ(img.width, 5);
  EXPECT_EQ(img.height, 3);
  // In a 5 by 3 picture this is the last pixel, so it is right only if the whole picture was
  // decoded.
  EXPECT_EQ(img.At(4, 2), Color32(255, 165, 0, 255));
}

TEST(GifDecoder, CorruptCodeStreamThrows) {
  auto bytes = ImageCodec::ReadFileBytes(kFixtures / "interlaced.gif");
  // Overwrite the compressed data (after the headers and palette) with codes that reference
  // table entries not yet defined.
  for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 40; ++i) bytes[i] = 0xFF;
  // Construction and drawing both sit inside the checked block, so the test accepts the error from
  // either step.
  EXPECT_THROW(
      {
        GifDecoder gif(bytes, "broken.gif");
        gif.Frame(0);
      },
      ImageDecodeException);
}

}  // namespace
}  // namespace engine
