// The file tree in the data folder: paths, names, sizes, deletions and the launched-with-code set.
#include <gtest/gtest.h>

#include "content/storage/SPrefs.h"

#include "content/StorageFixture.h"
#include "content/db/Queries.h"
#include "content/storage/MediaHelper.h"
#include "content/storage/StorageHelper.h"

namespace {

using namespace content;
using content_test::DatabaseFixture;
using content_test::DataFolderFixture;
using content_test::WriteFile;
namespace fs = std::filesystem;
namespace SH = content::StorageHelper;

using FileTreeTest = DataFolderFixture;

// An empty language leaves out the suffix: "e1" with "" gives e1, with "fr" gives e1_fr. The
// document and media.json lie inside that folder, but the legacy experience file lies beside it,
// as e1_fr.json.
TEST_F(FileTreeTest, PathsFollowTheFixedTree) {
  const std::string r = (tmp / "xdg" / "morvel-player").string();
  EXPECT_EQ(SH::Root(), r);
  EXPECT_EQ(SH::SettingsPath(), r + "/settings.json");
  EXPECT_EQ(SH::OldUserPath(), r + "/user.json");
  EXPECT_EQ(SH::StoredDataPath(), r + "/data.json");
  EXPECT_EQ(SH::ExperiencesDirectory(), r + "/Experiences");
  // Unlike the other directories, this path ends with a slash.
  EXPECT_EQ(SH::ThumbnailsDirectory(), r + "/HomePictures/");

  const std::string e = r + "/Experiences";
  struct Case {
    std::string id, lang, dir;
  };
  for (const Case& c : std::vector<Case>{{"e1", "", e + "/e1"}, {"e1", "fr", e + "/e1_fr"}, {"e1", "en-GB", e + "/e1_en-GB"}}) {
    EXPECT_EQ(SH::GetExperienceDirectory(c.id, c.lang), c.dir);
    EXPECT_EQ(SH::GetExperienceDataFileName(c.id, c.lang), c.dir + "/experienceEssentials.json");
    EXPECT_EQ(SH::GetExperienceFileName(c.id, c.lang), c.dir + ".json");
    EXPECT_EQ(SH::GetResourceManifestPath(c.id, c.lang), c.dir + "/media.json");
  }
  EXPECT_FALSE(fs::exists(e)) << "building paths touches nothing";
}

// The name is split at underscores: the first part is the id, the second the language, and the
// rest is dropped, so abc_fr_CA gives abc and fr. An id must therefore hold no underscore. No
// underscore gives no language at all, while a trailing one gives an empty language.
TEST(StorageHelperNames, FolderNamesParseIntoIdAndLanguage) {
  struct Case {
    std::string name;
    std::string id;
    std::optional<std::string> lang;
  };
  const std::vector<Case> cases = {
      {"abc_fr_CA", "abc", "fr"}, {"abc", "abc", std::nullopt}, {"abc_fr", "abc", "fr"}, {"abc_", "abc", ""}};
  for (const auto& c : cases) {
    auto [id, lang] = SH::ParseExpIdLang(c.name);
    EXPECT_EQ(id, c.id) << c.name;
    EXPECT_EQ(lang, c.lang) << c.name;
  }
  // The directory form looks at the last folder of the path only, and a slash at the end does not
  // count as an empty name.
  EXPECT_EQ(SH::ParseDirectoryExpIdLang("/data/Experiences/abc_fr/").second, "fr");
  EXPECT_EQ(SH::ParseDirectoryExpIdLang("/data/Experiences/abc").first, "abc");
}

// Units step by 1024, with one decimal at most and no trailing ".0"; negative sizes read as "0 B".
// 1331 / 1024 is 1.2998 and gives 1.3, so the value is rounded, not cut; the exact half 1280 /
// 1024 = 1.25 goes down to 1.2. The largest 64-bit value is just under 8 EB and rounds up to it.
TEST(StorageHelperNames, ReadableSizes) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0 B"},          {-1024, "0 B"},        {1, "1 B"},          {1023, "1023 B"},
      {1024, "1 kB"},      {1536, "1.5 kB"},      {1280, "1.2 kB"},    {1331, "1.3 kB"},
      {1048576, "1 MB"},   {1073741824, "1 GB"},  {std::int64_t(1) << 62, "4 EB"},
      {std::numeric_limits<std::int64_t>::max(), "8 EB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(SH::GetReadableSize(bytes), text) << bytes;
}

// Each file is twice the size of the one before, so a sum can come from one set of files only and
// a wrong total shows which file was missed or added.
TEST_F(FileTreeTest, SizeOnDiskCountsExactFolderNames) {
  const fs::path e = SH::ExperiencesDirectory();
  WriteFile(e / "e1" / "experienceEssentials.json", std::string(10, 'a'));
  WriteFile(e / "e1_en" / "Pic2D" / "m._png", std::string(20, 'a'));
  WriteFile(e / "e1_en-GB" / "Pic2D" / "m._png", std::string(40, 'a'));
  WriteFile(e / "e1_fr" / "Slideshow" / "s" / "0._jpg", std::string(80, 'a'));
  WriteFile(e / "e1x" / "Pic2D" / "m._png", std::string(160, 'a'));
  WriteFile(e / "e1_en.json", std::string(320, 'a'));
  WriteFile(e / "e1.json", std::string(640, 'a'));
  WriteFile(e / "e1x.json", std::string(1280, 'a'));

  // With no language, the plain folder, the language folders and the legacy files beside them all
  // count, 1110 bytes here. The e1x entries start with the same letters but belong to another id.
  EXPECT_EQ(SH::GetExperienceFileSizeOnDisk("e1", ""), 10 + 20 + 40 + 80 + 320 + 640);
  // e1_en-GB begins with e1_en but is another language, so its 40 bytes stay out.
  EXPECT_EQ(SH::GetExperienceFileSizeOnDisk("e1", "en"), 20 + 320);
  EXPECT_EQ(SH::GetExperienceFileSizeOnDisk("e1", "en-GB"), 40);
  EXPECT_EQ(SH::GetExperienceFileSizeOnDisk("e1x", ""), 160 + 1280);
  // An unknown experience has size 0; it is not an error.
  EXPECT_EQ(SH::GetExperienceFileSizeOnDisk("e2", ""), 0);
}

// The values are whole megabytes put into other units: 500 MB would be 512000 kB and 524288000
// bytes. That is why the remainders must be 0.
TEST_F(FileTreeTest, FreeSpaceIsReportedInConsistentUnits) {
  int mb = SH::GetAvailableSpaceInMB();
  ASSERT_GE(mb, 0);
  std::int64_t kb = SH::GetAvailableSpaceInKb();
  EXPECT_EQ(kb % 1024, 0);
  // The two values come from separate calls and other processes may write to the disk in between,
  // so they may differ by up to 64 MB.
  EXPECT_NEAR(static_cast<double>(kb) / 1024.0, mb, 64.0);
  EXPECT_EQ(SH::GetAvailableSpaceInBytes() % (1024 * 1024), 0);
}

TEST_F(FileTreeTest, LaunchedWithCodeSetHasNoDuplicatesAndRefusesBadText) {
  EXPECT_TRUE(SH::GetLaunchedWithCodeIds().empty());
  SH::AddLaunchedWithCodeExperience("b");
  SH::AddLaunchedWithCodeExperience("a");
  SH::AddLaunchedWithCodeExperience("b");
  // Stored as a JSON array in sorted order: adding b, a, b leaves a and b once each.
  EXPECT_EQ(identity::SPrefs::GetString("ExperiencesLaunchedWithCode"), "[\"a\",\"b\"]");
  SH::RemoveLaunchedWithCodeExperience("a");
  // Removing an id that is not in the set does nothing.
  SH::RemoveLaunchedWithCodeExperience("zzz");
  EXPECT_EQ(SH::GetLaunchedWithCodeIds(), std::set<std::string>{"b"});
  // An object, an array of numbers and text that is not JSON: each must throw, not pass for an
  // empty set.
  for (const char* bad : {"{\"a\":1}", "[1,2]", "not json"}) {
    identity::SPrefs::SetString("ExperiencesLaunchedWithCode", std::string(bad));
    EXPECT_ANY_THROW(SH::GetLaunchedWithCodeIds()) << bad;
  }
}

// Signing out and forgetting the device are separate steps. Sign-out removes the user's session,
// selections and rights but keeps CurrentDevice, which the second call removes; LastUser outlives
// both.
TEST_F(FileTreeTest, SignOutRemovesItsSecurePreferences) {
  namespace SP = identity::SPrefs;
  for (const char* k : {"CurrentUser", "SelectedProgram", "SelectedWorkspace", "CurrentDevice", "LastUser"})
    SP::SetString(k, std::string("x"));
  SP::SetBool("StayLogged", true);
  SP::SetBool("HadViewAdvancedSettingsRight", true);
  SH::DeleteNecessaryLogoutSecurePreferences();
  for (const char* k : {"CurrentUser", "StayLogged", "SelectedProgram", "SelectedWorkspace", "HadViewAdvancedSettingsRight"})
    EXPECT_FALSE(SP::HasKey(k)) << k;
  EXPECT_TRUE(SP::HasKey("CurrentDevice"));
  SH::DeleteDeviceSecurePreferences();
  EXPECT_FALSE(SP::HasKey("CurrentDevice"));
  EXPECT_TRUE(SP::HasKey("LastUser"));
}

// A missing settings file gives no value, while a corrupt one throws, so a caller can tell a first
// start from damaged settings. The second save must fully replace the first and leave no temporary
// file in the data folder.
TEST_F(FileTreeTest, SettingsAreWrittenWholeAndReadBack) {
  EXPECT_FALSE(SH::ReadSettings().has_value());
  auto settings = app::PlayerSettings::Defaults();
  settings.OfflineMode = true;
  SH::SaveSettings(settings);
  settings.OfflineMode = false;
  SH::SaveSettings(settings);
  auto back = SH::ReadSettings();
  ASSERT_TRUE(back.has_value());
  EXPECT_FALSE(back->OfflineMode);
  for (const auto& entry : fs::directory_iterator(root))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  content_test::WriteFile(SH::SettingsPath(), "{not json");
  EXPECT_ANY_THROW(SH::ReadSettings());
}

// The text comes back as stored, without being parsed. Deleting a file that is already gone is
// allowed, as the last call shows.
TEST_F(FileTreeTest, LegacyUserFileIsReadAndDeleted) {
  EXPECT_FALSE(SH::ReadOldStoredUserText().has_value());
  WriteFile(SH::OldUserPath(), "{\"UserName\":\"x\"}");
  EXPECT_EQ(SH::ReadOldStoredUserText(), "{\"UserName\":\"x\"}");
  SH::DeleteOldUserData();
  EXPECT_FALSE(fs::exists(SH::OldUserPath()));
  SH::DeleteOldUserData();
}

// Catalogue rows and folders of three experiences: one launched with a code, two others.
class DeletionTest : public DatabaseFixture {
 protected:
  // Gives each language folder one 100-byte picture. other1 also has a 2-byte legacy file for
  // English, so its sizes are 102 for English and 100 for French.
  void SetUp() override {
    DatabaseFixture::SetUp();
    const fs::path e = SH::ExperiencesDirectory();
    const std::vector<std::pair<std::string, std::vector<std::string>>> experiences = {
        {"code1", {"en"}}, {"other1", {"en", "fr"}}, {"other2", {""}}};
    WriteFile(e / "other1_en.json", "{}");
    for (const auto& [id, langs] : experiences) {
      ExperienceMetadataLanguages r;
      r.Metadata.ExperienceId = id;
      for (const auto& lang : langs) {
        WriteFile(e / (lang.empty() ? id : id + "_" + lang) / "Pic2D" / "m._png", std::string(100, 'x'));
        r.Languages.push_back(ExperienceLanguage::GetNewLanguage(id, lang, r.Languages.empty()));
      }
      Queries::Shared().UpdateLocalTables(r);
      // Runs once the files and the rows both exist: it refreshes a row from what is on disk, and
      // the tests rely on the sizes it stores.
      for (const auto& lang : langs) db->ExperienceLanguageTable().UpdateLocalValues(id, lang);
      WriteFile(MediaHelper::GetThumbnailPath(id), "pic");
    }
    // Only this set marks code1 as launched with a code; the other two count as Other because they
    // are not in it.
    SH::AddLaunchedWithCodeExperience("code1");
  }
  // Puts two facts in one number: 102 means local with 102 bytes, -102 would mean a size left on a
  // row no longer local, and -1 means no such row.
  std::int64_t LocalSize(const std::string& id, const std::string& lang) {
    for (const auto& l : db->ExperienceLanguageTable().GetByExperienceId(id))
      if (l.Lang == lang) return l.IsLocal ? l.LocalSize : -l.LocalSize;
    return -1;
  }
};

TEST_F(DeletionTest, DeletingOneLanguageRemovesItsFilesAndRefreshesItsRow) {
  EXPECT_EQ(LocalSize("other1", "en"), 100 + 2);
  SH::DeleteLocalExperienceFiles("other1", "en");
  EXPECT_FALSE(fs::exists(SH::GetExperienceDirectory("other1", "en")));
  EXPECT_FALSE(fs::exists(SH::GetExperienceFileName("other1", "en")));
  // The thumbnail belongs to the whole experience, yet it goes with one language even though the
  // French folder stays.
  EXPECT_FALSE(fs::exists(MediaHelper::GetThumbnailPath("other1")));
  EXPECT_TRUE(fs::exists(SH::GetExperienceDirectory("other1", "fr")));
  // 0 and not -1: the row is still there with its size cleared.
  EXPECT_EQ(LocalSize("other1", "en"), 0);
  SH::DeleteLocalExperienceFiles("other1", "en");  // nothing left: skipped quietly
}

// Clears the folder of code1, its entry in the launched-with-code set and its row's size. The
// thumbnail of other2 must survive, so this path may not remove the whole thumbnails folder.
TEST_F(DeletionTest, ClearingCodeLaunchedExperiencesLeavesTheOthers) {
  SH::DeleteAllLocalFiles(ExperienceType::LaunchedByCode);
  EXPECT_FALSE(fs::exists(SH::GetExperienceDirectory("code1", "en")));
  EXPECT_TRUE(SH::GetLaunchedWithCodeIds().empty());
  EXPECT_EQ(LocalSize("code1", "en"), 0);
  EXPECT_TRUE(fs::exists(SH::GetExperienceDirectory("other1", "en")));
  EXPECT_TRUE(fs::exists(SH::GetExperienceDirectory("other2", "")));
  EXPECT_TRUE(fs::exists(MediaHelper::GetThumbnailPath("other2")));
  EXPECT_EQ(LocalSize("other1", "fr"), 100);
}

TEST_F(DeletionTest, ClearingOtherExperiencesKeepsTheCodeLaunchedOnes) {
  using Pair = std::pair<std::int64_t, std::int64_t>;
  // The first number is the code-launched total, the second the rest: 102 and 100 for other1 plus
  // 100 for other2, 302 in all.
  EXPECT_EQ(SH::GetExperienceStorageDetails(), Pair(100, 100 + 2 + 100 + 100));
  SH::DeleteAllLocalFiles(ExperienceType::Other);
  EXPECT_TRUE(fs::exists(SH::GetExperienceDirectory("code1", "en")));
  EXPECT_EQ(SH::GetLaunchedWithCodeIds(), std::set<std::string>{"code1"});
  for (const auto& [id, lang] : std::vector<std::pair<std::string, std::string>>{{"other1", "en"}, {"other1", "fr"}, {"other2", ""}}) {
    EXPECT_FALSE(fs::exists(SH::GetExperienceDirectory(id, lang)));
    EXPECT_EQ(LocalSize(id, lang), 0) << id << lang;
  }
  // Here the whole thumbnails folder goes, including the picture SetUp wrote for code1, although
  // code1 keeps its own files.
  EXPECT_FALSE(fs::exists(SH::ThumbnailsDirectory()));
  EXPECT_EQ(LocalSize("code1", "en"), 100);
  // Catalogue rows stay; only their local values change.
  EXPECT_EQ(db->ExperienceMetadataTable().GetElementsCount(), 3);
  // The details follow the deletion: code1 still counts 100 bytes and the others none.
  EXPECT_EQ(SH::GetExperienceStorageDetails(), Pair(100, 0));
}

}  // namespace
