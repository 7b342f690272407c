// Texture2D's upload bookkeeping: what a backend must send after each kind of edit, and when the
// CPU copy goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "engine/image/Image.h"
#include "engine/image/ImageCodec.h"
#include "engine/render/Texture2D.h"

namespace engine {
namespace {

struct EditCase {
  const char* name;
  void (*edit)(Texture2D&);
  bool newStorage;
  TextureRect dirty;
  bool mips;
};

TEST(Texture2DUpload, EachEditTellsTheBackendWhatToSend) {
  const EditCase cases[] = {
      {"one pixel", [](Texture2D& t) { t.SetPixel(3, 2, Color::red()); t.Apply(false); }, false, {3, 2, 1, 1}, false},
      {"two pixels join", [](Texture2D& t) { t.SetPixel(1, 1, Color::red()); t.SetPixel(4, 6, Color::red()); t.Apply(false); },
       false, {1, 1, 4, 6}, false},
      {"mipmaps asked", [](Texture2D& t) { t.SetPixel(0, 0, Color::red()); t.Apply(true); }, false, {0, 0, 1, 1}, true},
      {"all pixels", [](Texture2D& t) { t.SetPixels32(std::vector<Color32>(64)); t.Apply(false); }, false, {0, 0, 8, 8}, false},
      {"same-size image", [](Texture2D& t) { t.SetImage(ImageData(8, 8)); t.Apply(false); }, false, {0, 0, 8, 8}, false},
      {"new size", [](Texture2D& t) { t.Reinitialize(4, 4); t.Apply(false); }, true, {0, 0, 4, 4}, true},
      {"new format", [](Texture2D& t) { t.Reinitialize(8, 8, TextureFormat::Alpha8); }, true, {0, 0, 8, 8}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Texture2D t(8, 8, true);
    t.MarkReadable();
    t.UploadDone();
    uint64_t storage = t.storageVersion(), version = t.version();
    c.edit(t);
    EXPECT_EQ(t.storageVersion() != storage, c.newStorage);
    EXPECT_GT(t.version(), version);
    EXPECT_EQ(t.dirtyRect(), c.dirty);
    EXPECT_EQ(t.mipmapsRequested(), c.mips);
    t.UploadDone();
    EXPECT_TRUE(t.dirtyRect().empty());
    EXPECT_TRUE(t.isReadable());  // marked readable: kept
  }
}

TEST(Texture2DUpload, PixelsGoAfterUploadUnlessMarkedReadable) {
  Texture2D t(2, 2, false);
  t.SetPixel(0, 0, Color::green());
  t.Apply();
  t.UploadDone();
  EXPECT_FALSE(t.isReadable());
  EXPECT_THROW(t.GetPixel(0, 0), std::logic_error);
  EXPECT_THROW(t.ToImage(), std::logic_error);
  // A whole new picture makes it readable again until the next upload.
  t.SetImage(ImageData(2, 2));
  EXPECT_TRUE(t.isReadable());
}

TEST(Texture2DUpload, SingleChannelBlocksLandBottomRowFirst) {
  Texture2D t(4, 3, TextureFormat::Alpha8, false);
  t.MarkReadable();
  t.UploadDone();  // a new texture is dirty all over
  const uint8_t block[] = {10, 20, 0, 30, 40, 0};  // two rows of two, stride 3
  t.SetPixelData(1, 1, 2, 2, block, 3);
  EXPECT_EQ(t.dirtyRect(), (TextureRect{1, 1, 2, 2}));
  EXPECT_EQ(t.GetPixelData()[1 * 4 + 1], 10);
  EXPECT_EQ(t.GetPixelData()[2 * 4 + 2], 40);
  EXPECT_FLOAT_EQ(t.GetPixel(2, 1).a, 20 / 255.0f);
  EXPECT_EQ(t.GetPixel(2, 1).r, 1.0f);  // Alpha8 reads as white
  EXPECT_THROW(t.SetPixelData(3, 0, 2, 1, block, 2), std::invalid_argument);
  EXPECT_THROW(t.GetPixels32(), std::logic_error);

  Texture2D r(2, 1, TextureFormat::R8, false);
  const uint8_t one[] = {255, 128};
  r.SetPixelData(0, 0, 2, 1, one, 2);
  EXPECT_EQ(Color32(r.GetPixel(1, 0)), Color32(128, 0, 0, 255));
  // Released, it still takes blocks: they are the staging of the next partial upload.
  r.UploadDone();
  r.SetPixelData(1, 0, 1, 1, one, 1);
  EXPECT_EQ(r.dirtyRect(), (TextureRect{1, 0, 1, 1}));
  EXPECT_FALSE(r.isReadable());
}

TEST(Texture2DUpload, YuvPlanesAreCheckedAndReleased) {
  Texture2D t(5, 3, TextureFormat::YUV420, false);
  auto bytes = std::make_shared<std::vector<uint8_t>>(64, 0);
  TexturePlanes p;
  p.owner = bytes;
  p.data = {bytes->data(), bytes->data() + 20, bytes->data() + 40};
  p.stride = {5, 3, 2};  // chroma narrower than (5 + 1) / 2
  EXPECT_THROW(t.SetPlanes(p), std::invalid_argument);
  p.stride = {6, 3, 3};
  t.SetPlanes(p);
  EXPECT_EQ(t.planes().data[1], bytes->data() + 20);
  EXPECT_EQ(bytes.use_count(), 3);  // ours, p's and the texture's
  t.UploadDone();
  EXPECT_EQ(t.planes().data[0], nullptr);
  EXPECT_EQ(bytes.use_count(), 2);
  EXPECT_THROW(t.GetPixel(0, 0), std::logic_error);
  Texture2D rgba(2, 2, false);
  EXPECT_THROW(rgba.SetPlanes(p), std::logic_error);
}

// A texture built from a moved image (or from rows in its own order) holds what the copying way
// gives, and takes the buffer.
TEST(Texture2DFromImage, MovedImageMatchesCopiedImage) {
  ImageData image(5, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) image.Set(x, y, Color32(static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 90), 7, 255));
  auto copied = Texture2D::FromImage(image, false);
  ImageData moving = image;
  auto moved = Texture2D::FromImage(std::move(moving), false);
  EXPECT_TRUE(moving.pixels.empty());
  ASSERT_EQ(moved->width(), 5);
  ASSERT_EQ(moved->height(), 3);
  EXPECT_EQ(moved->ToImage().pixels, image.pixels);
  EXPECT_EQ(moved->GetPixels32().size(), copied->GetPixels32().size());
  EXPECT_TRUE(std::equal(moved->GetPixels32().begin(), moved->GetPixels32().end(), copied->GetPixels32().begin(),
                         [](Color32 a, Color32 b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }));
  EXPECT_EQ(moved->dirtyRect().width, 5);
  EXPECT_TRUE(moved->mipmapsRequested());

  ImageData truncated(4, 4);
  truncated.pixels.resize(10);
  EXPECT_THROW(Texture2D::FromImage(std::move(truncated)), std::invalid_argument);

  // Rows already in the texture's order are taken as they are, buffer and all.
  std::vector<Color32> rows = copied->GetPixels32();
  const Color32* buffer = rows.data();
  auto adopted = Texture2D::FromPixels(5, 3, std::move(rows), false);
  EXPECT_EQ(adopted->ToImage().pixels, image.pixels);
  EXPECT_EQ(adopted->GetPixels32().data(), buffer);
  EXPECT_EQ(adopted->dirtyRect().height, 3);
  EXPECT_THROW(Texture2D::FromPixels(5, 3, std::vector<Color32>(14)), std::invalid_argument);
}

// A picture file's bytes give the texture the decoded picture gives, rows in the same order: a
// JPEG decoded straight into the texture's rows, a PNG through the decoded image.
TEST(Texture2DFromEncoded, MatchesTheDecodedPicture) {
  ImageData image(64, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x)
      image.Set(x, y, y < 16 ? Color32(230, 20, 20, 255) : Color32(20, 20, static_cast<uint8_t>(100 + x * 2), 255));
  for (auto bytes : {ImageCodec::EncodeJpeg(image, 95), ImageCodec::EncodePng(image)}) {
    auto expected = Texture2D::FromImage(ImageCodec::Decode(bytes, "pic"), false);
    auto t = Texture2D::FromEncoded(bytes, "pic", false);
    ASSERT_EQ(t->width(), 64);
    ASSERT_EQ(t->height(), 32);
    EXPECT_EQ(t->ToImage().pixels, expected->ToImage().pixels);
    EXPECT_EQ(t->dirtyRect().width, 64);
    EXPECT_EQ(t->mipmapsRequested(), expected->mipmapsRequested());
  }
  auto jpeg = ImageCodec::EncodeJpeg(image, 95);
  jpeg.resize(jpeg.size() / 2);
  EXPECT_THROW(Texture2D::FromEncoded(jpeg, "half.jpg"), ImageDecodeException);
  EXPECT_THROW(Texture2D::FromEncoded({}, "empty"), ImageDecodeException);
}

}  // namespace
}  // namespace engine
