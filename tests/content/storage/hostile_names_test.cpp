// Ids, languages, media names and colours from documents, lists and links never become paths
// that leave their folder: each is refused before anything is written or deleted.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "content/StorageFixture.h"
#include "content/storage/MediaHelper.h"
#include "content/storage/ObfuscationHelper.h"
#include "content/storage/PathGuard.h"
#include "content/storage/StorageHelper.h"
#include "engine/json/Json.h"
#include "model/DocumentJson.h"

namespace {

using namespace content;
using content_test::DatabaseFixture;
using content_test::WriteFile;
namespace fs = std::filesystem;
namespace SH = content::StorageHelper;
namespace MH = content::MediaHelper;

// Every file and folder under dir with its size: a picture of what is there.
std::map<std::string, std::uintmax_t> Snapshot(const fs::path& dir) {
  // Folders are entered with size 0, so even an empty folder created by a refused call would
  // change the picture.
  std::map<std::string, std::uintmax_t> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    out[e.path().string()] = e.is_regular_file() ? e.file_size() : 0;
  return out;
}

const std::vector<std::string>& HostileValues() {
  // The explicit length 3 keeps the zero byte; without it the string would end there and be the
  // acceptable name "a". The value with %2f is refused for its real slash, since percent sequences
  // are not decoded: PathGuardTest accepts "..%2f..".
  static const std::vector<std::string> values = {
      "..", ".", "a/b", "a\\b", "..%2f/..", "/etc/passwd", "/", std::string("a\0b", 3), "line\nbreak", "../../outside"};
  return values;
}

// The fixture lays out a stored experience "ok" with a picture, a document, a home picture and a
// catalogue row, along with the settings and a file outside. A deletion that went too far would
// therefore find something to remove.
class HostileNamesTest : public DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    // Something worth protecting on each side of the data folder.
    WriteFile(tmp / "outside" / "victim.txt", "keep me");
    WriteFile(SH::ExperiencesDirectory() + "/ok_en/Pic2D/m._png", "media");
    WriteFile(SH::ExperiencesDirectory() + "/ok_en/experienceEssentials.json", "{}");
    WriteFile(SH::ThumbnailsDirectory() + "ok._jpg", "pic");
    WriteFile(SH::SettingsPath(), "{}");
    ExperienceMetadata m;
    m.ExperienceId = "ok";
    db->ExperienceMetadataTable().InsertOrReplaceSafe(m);
  }
};

TEST(PathGuardTest, NamesAndColours) {
  for (const auto& v : HostileValues()) {
    EXPECT_FALSE(PathGuard::IsSafeName(v)) << v;
    EXPECT_THROW(PathGuard::CheckName(v, "id"), UnsafePathException) << v;
  }
  for (const char* ok : {"abc", "6543f1e2a9", "en-GB", "zh-Hans", "m.v2", "_emptyImage", "#999999-#DCDCDC",
                         // never decoded: "%" is an ordinary character in a file name
                         "100%", "%2e%2e", "..%2f.."})
    EXPECT_TRUE(PathGuard::IsSafeName(ok)) << ok;
  // An empty name is refused by default. CheckName accepts it only when its third argument is
  // true, which suits a language, since an experience can be stored without one.
  EXPECT_FALSE(PathGuard::IsSafeName(""));
  EXPECT_NO_THROW(PathGuard::CheckName("", "language", true));
  // A colour is "#" followed by hexadecimal digits, here six or eight; a bare "#", a space, a
  // slash or a letter such as G makes it unfit.
  for (const char* ok : {"#999999", "#DCDCDC", "#26d8c6ff"}) EXPECT_TRUE(PathGuard::IsColor(ok)) << ok;
  for (const char* bad : {"999999", "#", "#12/..", "#12 34", "red", "#GG0000"}) EXPECT_FALSE(PathGuard::IsColor(bad)) << bad;
  // A comparison of leading text would not be enough. The second path starts with the folder but
  // climbs out to /data/settings.json, and the third belongs to a sibling whose name merely begins
  // the same way.
  EXPECT_TRUE(PathGuard::IsInside("/data/Experiences", "/data/Experiences/a/b"));
  EXPECT_FALSE(PathGuard::IsInside("/data/Experiences", "/data/Experiences/../settings.json"));
  EXPECT_FALSE(PathGuard::IsInside("/data/Experiences", "/data/ExperiencesX/a"));
}

TEST_F(HostileNamesTest, EveryPathBuilderRefusesAndNothingIsTouched) {
  // Taken over the whole temporary folder, so it covers the outside file as well as the data.
  const auto before = Snapshot(tmp);
  model::Resource resource;
  resource.set_Type(std::string("Pic2D"));
  auto doc = std::make_shared<model::ExperienceEssentials>(
      engine::json::Read<model::ExperienceEssentials>(content_test::ReadFile(fs::path(MORVEL_SOURCE_DIR) / "tests/fixtures/documents/minimal.json")));

  for (const auto& v : HostileValues()) {
    // PrintToString escapes the zero byte and the line break, so a failure names the value
    // legibly.
    SCOPED_TRACE(testing::PrintToString(v));
    resource.Name = v;
    // The lambdas hold v and resource by reference, so the list is rebuilt and used within one
    // round. Ten values against nineteen calls make 190 refusals.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"experience folder (id)", [&] { SH::GetExperienceDirectory(v, ""); }},
        {"experience folder (language)", [&] { SH::GetExperienceDirectory("ok", v); }},
        {"document file", [&] { SH::GetExperienceDataFileName(v, "en"); }},
        {"legacy file", [&] { SH::GetExperienceFileName("ok", v); }},
        {"size on disk", [&] { SH::GetExperienceFileSizeOnDisk(v, ""); }},
        {"delete (id)", [&] { SH::DeleteLocalExperienceFiles(v, ""); }},
        {"delete (language)", [&] { SH::DeleteLocalExperienceFiles("ok", v); }},
        {"remove home picture", [&] { SH::RemoveThumbnail(v); }},
        {"media path (id)", [&] { MH::GetLocalPath(v, "en", model::ResourceType::Pic2D, "m", true); }},
        {"media path (language)", [&] { MH::GetLocalPath("ok", v, model::ResourceType::Video360, "m", false); }},
        {"media path (media name)", [&] { MH::GetLocalPath("ok", "en", resource, true); }},
        {"slide show folder", [&] { MH::GetLocalPath("ok", "en", model::ResourceType::Slideshow, v, true); }},
        {"slide count", [&] { MH::GetLocalPathSlideCount("ok", "en", v); }},
        {"gradient colour", [&] { MH::GetLocalPathGradient("ok", "en", "#999999", v, true); }},
        {"heat map scene", [&] { MH::GetLocalPathHeatmap("ok", "en", v); }},
        {"editor thumbnail", [&] { MH::GetLocalMediaThumbnailPath("ok", v); }},
        {"home picture", [&] { MH::GetThumbnailPath(v); }},
        {"write document", [&] {
           // The refusal may come from the call itself or from Result; both lie inside the lambda,
           // so either one counts.
           auto t = SH::WriteExperienceDataAsync(v, "en", doc);
           WaitFor([&] { return t.IsCompleted(); });
           t.Result();
         }},
        {"read document", [&] {
           auto t = SH::ReadExperienceDataAsync("ok", v, true);
           WaitFor([&] { return t.IsCompleted(); });
           t.Result();
         }},
    };
    for (const auto& [what, call] : calls) EXPECT_THROW(call(), UnsafePathException) << what;
  }
  // Path builders such as GetLocalPath create folders when they succeed, so equality also shows
  // that the name was checked before any folder was made.
  EXPECT_EQ(Snapshot(tmp), before);
}

TEST_F(HostileNamesTest, FoldersWithUnfitNamesAreSkippedWhenClearingEverything) {
  // On Linux a backslash is an ordinary character, so this is one folder directly under the
  // experiences folder, with a name that PathGuard refuses.
  fs::create_directories(SH::ExperiencesDirectory() + "/a\\b_en");
  WriteFile(SH::ExperiencesDirectory() + "/a\\b_en/x", "x");
  SH::DeleteAllLocalFiles(ExperienceType::Other);
  EXPECT_FALSE(fs::exists(SH::ExperiencesDirectory() + "/ok_en"));
  // The clearing passes over the unfit folder without throwing, and still removes ok_en.
  EXPECT_TRUE(fs::exists(SH::ExperiencesDirectory() + "/a\\b_en/x"));
  EXPECT_EQ(content_test::ReadFile(tmp / "outside" / "victim.txt"), "keep me");
  EXPECT_TRUE(fs::exists(SH::SettingsPath()));
}

TEST_F(HostileNamesTest, PaddingNeverReadsAPathOutsideItsFolderAsPadded) {
  ObfuscationHelper::SetFeatureFlagCheck([] { return true; });
  // With "ok" marked as padded, a file counted as its media would lose its first 128 bytes on
  // reading.
  db->ExperienceMetadataTable().SetMediaFileStorageStatus("ok", ObfuscationHelper::ObfuscationStatus::PaddingObfuscation);
  // From ok_en the two steps up lead out of the experiences folder to the settings file, although
  // the text of the path still begins like media of "ok".
  const std::string escaping = SH::ExperiencesDirectory() + "/ok_en/../../settings.json";
  EXPECT_EQ(ObfuscationHelper::GetExperienceIdFromMediaPath(escaping), "");
  // The settings hold "{}", two bytes. Read as padded they would be shorter than the head and
  // raise an error, so a size of 2 shows a plain read.
  EXPECT_EQ(ObfuscationHelper::ReadAllBytesFromFile(escaping).size(), 2u);
}

}  // namespace
