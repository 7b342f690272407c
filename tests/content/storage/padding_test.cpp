// The media head padding: writing through the download hook, reading back, the video offset,
// the size arithmetic, home-picture re-padding and when an experience becomes padded.
#include <gtest/gtest.h>

#include <fstream>

#include "content/StorageFixture.h"
#include "content/storage/MediaHelper.h"
#include "content/storage/ObfuscationHelper.h"
#include "content/storage/StorageHelper.h"
#include "engine/image/ImageCodec.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Image.h"

namespace {

using namespace content;
using content_test::DatabaseFixture;
using content_test::ReadFile;
using content_test::WriteFile;
using Status = ObfuscationHelper::ObfuscationStatus;
namespace fs = std::filesystem;
namespace OH = content::ObfuscationHelper;
namespace SH = content::StorageHelper;
namespace MH = content::MediaHelper;

// Gives text the type that ReadAllBytesFromFile returns, so the two can be compared directly.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Byte i is (i * 131 + 7) modulo 256, so the data begins 7, 138, 13 and is the same on each call.
// Because 131 is odd, a shift by the 128 bytes of a head changes each byte by 128, and a wrong
// offset cannot go unnoticed.
std::string SomeMedia(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + 7) & 0xff);
  return s;
}

// The fixture sets the two things that decide about padding: the status stored in an experience's
// catalogue row, with separate values for media and home picture, and the right, which is
// simulated through the feature flag check.
class PaddingTest : public DatabaseFixture {
 protected:
  // An existing row with this id is replaced, so tests that loop over cases can call this again to
  // put the status back.
  void AddExperience(const std::string& id, Status media, Status thumbnail = Status::None) {
    ExperienceMetadata m;
    m.ExperienceId = id;
    m.MediaFileStorageStatus = media;
    m.ThumbnailFileStorageStatus = thumbnail;
    ASSERT_TRUE(db->ExperienceMetadataTable().InsertOrReplaceSafe(m));
  }
  // The row is read from the table on each call, so the answer is what was stored. It must exist,
  // since the result is dereferenced unchecked.
  Status MediaStatus(const std::string& id) { return db->ExperienceMetadataTable().GetElement(id)->MediaFileStorageStatus; }
  Status ThumbnailStatus(const std::string& id) {
    return db->ExperienceMetadataTable().GetElement(id)->ThumbnailFileStorageStatus;
  }
  // What a streamed download does: create the file, let the hook write the head, then the body.
  void Download(const std::string& path, const std::string& body) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The hook has to run before the body is written, because the head belongs at the start of the
    // file; it looks up the status by path and writes nothing for a plain one.
    OH::WriteBlockOffsetWithDatabaseCheck(out, path);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
  }
  void GrantRight(bool held) {
    // The lambda copies the flag, because the check is called long after this method has returned.
    OH::SetFeatureFlagCheck([held] { return held; });
  }
};

TEST_F(PaddingTest, FilesWrittenThroughTheHookReadBackByteEqual) {
  AddExperience("padded", Status::PaddingObfuscation);
  AddExperience("plain", Status::None);
  const std::string body = SomeMedia(5000);
  struct Case {
    std::string id;
    model::ResourceType type;
    // The bytes expected before the body. An experience without a catalogue row counts as plain,
    // hence 0 for "unknown".
    size_t head;
  };
  for (const Case& c : std::vector<Case>{{"padded", model::ResourceType::Pic360, 128},
                                         {"padded", model::ResourceType::Object3D, 128},
                                         {"plain", model::ResourceType::Pic360, 0},
                                         {"unknown", model::ResourceType::Pic360, 0}}) {
    std::string path = MH::GetLocalPath(c.id, "fr", c.type, "m1", true);
    Download(path, body);
    // For a padded file that is 5000 + 128 = 5128 bytes. The next check reads the raw file past
    // the head, and the last one goes through the reader that removes it.
    EXPECT_EQ(fs::file_size(path), body.size() + c.head) << c.id;
    EXPECT_EQ(ReadFile(path).substr(c.head), body) << c.id;
    EXPECT_EQ(OH::ReadAllBytesFromFile(path), Bytes(body)) << c.id;
  }
  // Slides, gradients and editor thumbnails of the experience follow its media status.
  for (const std::string& path :
       {MH::GetLocalPathSlideImage(MH::GetLocalPath("padded", "", model::ResourceType::Slideshow, "s", true), 0, true),
        MH::GetLocalPathGradient("padded", "fr", "#999999", "#DCDCDC", true), MH::GetLocalMediaThumbnailPath("padded", "m1"),
        MH::GetLocalPathHeatmap("padded", "fr", "scene1")}) {
    // The folder is made here because not each of these path builders is relied on to create it.
    fs::create_directories(fs::path(path).parent_path());
    Download(path, body);
    EXPECT_EQ(fs::file_size(path), body.size() + 128) << path;
    EXPECT_EQ(OH::ReadAllBytesFromFile(path), Bytes(body)) << path;
  }
  // The head is drawn anew for every file.
  std::string a = MH::GetLocalPath("padded", "fr", model::ResourceType::Sound, "a", true);
  std::string b = MH::GetLocalPath("padded", "fr", model::ResourceType::Sound, "b", true);
  Download(a, body);
  Download(b, body);
  // Both files hold the same body, so only the heads can differ.
  EXPECT_NE(ReadFile(a).substr(0, 128), ReadFile(b).substr(0, 128));
}

TEST_F(PaddingTest, VideoOffsetAndMediaSizes) {
  AddExperience("padded", Status::PaddingObfuscation);
  AddExperience("plain", Status::None);
  EXPECT_EQ(OH::GetFileOffsetSizeInBytes("padded"), 128);
  EXPECT_EQ(OH::GetFileOffsetSizeInBytes("plain"), 0);
  EXPECT_EQ(OH::GetFileOffsetSizeInBytes("unknown"), 0);

  const std::string padded = MH::GetLocalPath("padded", "en", model::ResourceType::Video360, "v", true);
  const std::string plain = MH::GetLocalPath("plain", "en", model::ResourceType::Video360, "v", true);
  const std::string outside = SH::Root() + "/elsewhere/padded/v._mp4";
  struct Case {
    std::int64_t bytes;
    std::string path;
    std::int64_t kb;
  };
  // The head is taken off first, then the size is divided by 1024 and rounded down. A padded file
  // of 1024 bytes leaves 896 and gives 0, and one of 1,048,576 leaves 1,048,448 and gives 1023.
  // The path outside the experiences folder belongs to no experience, so nothing is taken off:
  // 1152 bytes give 1.
  for (const Case& c : std::vector<Case>{{1024 * 1024 + 128, padded, 1024},
                                         {1024 * 1024 + 128, plain, 1024},
                                         {1024, padded, 0},
                                         {1024, plain, 1},
                                         {1024 * 1024, padded, 1023},
                                         {1024 + 128, outside, 1}})
    EXPECT_EQ(OH::ComputeSupposedMediaSizeInKb(c.bytes, c.path), c.kb) << c.bytes << " " << c.path;
}

TEST_F(PaddingTest, ExperienceIdOfAPath) {
  const std::string e = SH::ExperiencesDirectory();
  // The id is the first folder name below the experiences folder, up to its first underscore, so
  // e1_fr_CA gives e1. Home pictures, the experiences folder itself and a like-named folder
  // elsewhere give an empty id.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {e + "/e1_fr/Pic2D/m._png", "e1"},
      {e + "/e1/Slideshow/s/0._jpg", "e1"},
      {e + "/e1_fr_CA/x", "e1"},
      {SH::ThumbnailsDirectory() + "e1._jpg", ""},
      {"/elsewhere/Experiences/e1/Pic2D/m._png", ""},
      {e, ""},
      {"", ""}};
  for (const auto& [path, id] : cases) EXPECT_EQ(OH::GetExperienceIdFromMediaPath(path), id) << path;
}

TEST_F(PaddingTest, AShortPaddedFileIsAnErrorNotATruncatedPicture) {
  AddExperience("padded", Status::PaddingObfuscation);
  std::string path = MH::GetLocalPath("padded", "en", model::ResourceType::Pic2D, "tiny", true);
  WriteFile(path, std::string(100, 'x'));
  // The file has 100 bytes, fewer than the 128 of the head. The byte reader throws, while
  // LoadTexture turns the same failure, and a missing file, into null.
  EXPECT_THROW(OH::ReadAllBytesFromFile(path), std::length_error);
  EXPECT_EQ(OH::LoadTexture(path), nullptr);
  EXPECT_EQ(OH::LoadTexture(path + ".missing"), nullptr);
}

TEST_F(PaddingTest, PicturesLoadThroughThePad) {
  AddExperience("padded", Status::PaddingObfuscation);
  engine::ImageData image(3, 2);
  image.Set(0, 0, engine::Color32(255, 0, 0, 255));
  auto png = engine::ImageCodec::EncodePng(image);
  std::string path = MH::GetLocalPath("padded", "en", model::ResourceType::Pic2D, "pic", true);
  Download(path, std::string(png.begin(), png.end()));
  auto texture = OH::LoadTexture(path);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width(), 3);
  EXPECT_EQ(texture->height(), 2);
  // The head has its full length here, so it is the decoding of the remainder that fails, again
  // with null and no exception.
  WriteFile(path, std::string(128, 'x') + "not a picture");
  EXPECT_EQ(OH::LoadTexture(path), nullptr);
}

TEST_F(PaddingTest, APlainHomePictureIsRepaddedOnceWhenTheRightIsHeld) {
  const std::string picture = SomeMedia(3000);
  struct Case {
    bool catalogueRow;
    bool right;
    bool repadded;
  };
  // Re-padding needs both a catalogue row to record the new status in and the right; with either
  // one missing the file stays plain.
  for (const Case& c : std::vector<Case>{{true, true, true}, {true, false, false}, {false, true, false}}) {
    SCOPED_TRACE(std::to_string(c.catalogueRow) + std::to_string(c.right));
    // The row of the previous round goes first, so the last case really has none.
    db->ExperienceMetadataTable().DeleteElement("e1");
    if (c.catalogueRow) AddExperience("e1", Status::None, Status::None);
    GrantRight(c.right);
    const std::string path = MH::GetThumbnailPath("e1");
    WriteFile(path, picture);

    // This read returns the plain bytes and, where allowed, also rewrites the file with a head:
    // 3000 bytes become 3128.
    EXPECT_EQ(OH::ReadAllBytesFromFile(path), Bytes(picture));
    EXPECT_EQ(fs::file_size(path), picture.size() + (c.repadded ? 128 : 0));
    EXPECT_EQ(OH::ReadAllBytesFromFile(path), Bytes(picture)) << "a second read leaves it as it is";
    // The second read finds the status already padded, so the size stays at 3128 and does not grow
    // to 3256.
    EXPECT_EQ(fs::file_size(path), picture.size() + (c.repadded ? 128 : 0));
    if (c.catalogueRow) {
      EXPECT_EQ(ThumbnailStatus("e1"), c.repadded ? Status::PaddingObfuscation : Status::None);
    }
    // No file with the suffixed name may remain beside the picture once the read is over.
    EXPECT_FALSE(fs::exists(OH::CreateFilePathWithSuffix(path, "_obfuscated")));
  }
  EXPECT_EQ(OH::CreateFilePathWithSuffix("/d/HomePictures/abc._jpg", "_obfuscated"), "/d/HomePictures/abc_obfuscated._jpg");
}

TEST_F(PaddingTest, MarkingAHomePicturePaddedKeepsAStoredPlainOneReadable) {
  AddExperience("e1", Status::None, Status::None);
  const std::string path = MH::GetThumbnailPath("e1");
  WriteFile(path, "plain picture");
  GrantRight(false);
  // Without the right the call returns false and leaves the status alone.
  EXPECT_FALSE(OH::SetThumbnailFileStorageStatusToPaddingObfuscation("e1"));
  EXPECT_EQ(ThumbnailStatus("e1"), Status::None);
  GrantRight(true);
  EXPECT_TRUE(OH::SetThumbnailFileStorageStatusToPaddingObfuscation("e1"));
  EXPECT_EQ(ThumbnailStatus("e1"), Status::PaddingObfuscation);
  // The stored text has 13 bytes. Had only the status changed, the reader would expect a head of
  // 128 bytes and throw.
  EXPECT_EQ(OH::ReadAllBytesFromFile(path), Bytes("plain picture"));
  // A new download is written with its head.
  Download(path, "new picture");
  EXPECT_EQ(OH::ReadAllBytesFromFile(path), Bytes("new picture"));
}

// The media status is shared by every language of an experience: it turns padded only while
// none of them has media on the device, so a language stored plain stays readable.
TEST_F(PaddingTest, MediaBecomePaddedOnlyWhileNoLanguageIsStored) {
  struct Case {
    const char* name;
    bool right;
    bool plainLanguageStored;
    // A stored document is not media, so it does not keep the status from changing.
    bool documentOnly;
    Status after;
  };
  const std::vector<Case> cases = {
      {"right, nothing stored", true, false, false, Status::PaddingObfuscation},
      {"right, only a document stored", true, false, true, Status::PaddingObfuscation},
      {"right, another language stored plain", true, true, false, Status::None},
      {"no right", false, false, false, Status::None},
  };
  const std::string body = SomeMedia(700);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Files left by the previous case would count as a stored language and change the outcome; the
    // row is put back to plain for the same reason.
    fs::remove_all(SH::ExperiencesDirectory());
    AddExperience("e1", Status::None);
    GrantRight(c.right);
    std::string enPath;
    if (c.plainLanguageStored) {
      enPath = MH::GetLocalPath("e1", "en", model::ResourceType::Pic2D, "m", true);
      // The status is still None at this point, so the hook writes no head and the English file is
      // stored plain.
      Download(enPath, body);
    }
    if (c.documentOnly) WriteFile(SH::GetExperienceDataFileName("e1", "en"), "{}");

    OH::SetMediaFileStorageStatusToPaddingObfuscation("e1");
    EXPECT_EQ(MediaStatus("e1"), c.after);

    std::string frPath = MH::GetLocalPath("e1", "fr", model::ResourceType::Pic2D, "m", true);
    // The French file is written under whatever status the call above left, and has to read back
    // the same either way.
    Download(frPath, body);
    EXPECT_EQ(OH::ReadAllBytesFromFile(frPath), Bytes(body));
    // The path is set only in the case that stored English first. Had the status turned padded
    // there, the reader would drop 128 of its 700 bytes.
    if (!enPath.empty()) {
      EXPECT_EQ(OH::ReadAllBytesFromFile(enPath), Bytes(body));
    }
  }
}

TEST_F(PaddingTest, APaddedStatusStaysWithoutTheRightAndUnknownNumbersCountAsPlain) {
  AddExperience("e1", Status::PaddingObfuscation, Status::PaddingObfuscation);
  GrantRight(false);
  OH::SetMediaFileStorageStatusToPaddingObfuscation("e1");
  // Losing the right does not turn the status back, since files already stored with a head would
  // then be read with it still on.
  EXPECT_EQ(MediaStatus("e1"), Status::PaddingObfuscation);
  // The answer follows the stored status and not the right, which is not held here. An empty id
  // gives false.
  EXPECT_TRUE(OH::CanObfuscateWithMediaDatabase("e1"));
  EXPECT_FALSE(OH::CanObfuscateWithMediaDatabase(""));
  // A value the enum does not name counts as plain.
  db->experience->Connection()->Execute("UPDATE ExperienceMetadata SET MediaFileStorageStatus = 7");
  EXPECT_FALSE(OH::CanObfuscateWithMediaDatabase("e1"));
}

TEST_F(PaddingTest, AHomePictureLoadsIntoAnImage) {
  AddExperience("e1", Status::None, Status::PaddingObfuscation);
  engine::ImageData image(4, 3);
  auto png = engine::ImageCodec::EncodePng(image);
  const std::string path = MH::GetThumbnailPath("e1");
  // GetThumbnailPath only builds the path, so the folder has to be made before the file is opened.
  fs::create_directories(SH::ThumbnailsDirectory());
  Download(path, std::string(png.begin(), png.end()));

  auto* obj = engine::SceneObject::Create("tile", nullptr);
  auto* img = obj->AddComponent<engine::Image>();
  img->StartCoroutine(OH::LoadThumbnailTexture(path, engine::Handle<engine::Image>(img)));
  // The picture is loaded by a coroutine, so a few frames have to pass before the sprite is set.
  Step(3);
  ASSERT_NE(img->sprite(), nullptr);
  EXPECT_EQ(img->sprite()->rect().width, 4);
  EXPECT_EQ(img->sprite()->rect().height, 3);

  // A second image component starts without a sprite, so a null afterwards shows that the missing
  // file set nothing.
  auto* other = obj->AddComponent<engine::Image>();
  other->StartCoroutine(OH::LoadThumbnailTexture(path + "-missing", engine::Handle<engine::Image>(other)));
  Step(3);
  EXPECT_EQ(other->sprite(), nullptr);
}

}  // namespace
