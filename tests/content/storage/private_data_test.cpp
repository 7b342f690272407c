// The data folder is the owner's alone: folders 0700, files 0600, the databases' -wal and -shm
// included, and a folder left looser by an earlier run is tightened at start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/PlayerSettings.h"
#include "content/StorageFixture.h"
#include "content/storage/AtomicFile.h"
#include "engine/platform/DataFolder.h"

namespace {

using namespace content;
namespace fs = std::filesystem;
namespace SH = content::StorageHelper;

unsigned Mode(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

class PrivateDataTest : public content_test::DataFolderFixture {
 protected:
  void SetUp() override {
    DataFolderFixture::SetUp();
    fs::remove_all(root);  // the start makes it
    previousMask = ::umask(022);
  }
  void TearDown() override {
    content::Databases::Reset();
    db.reset();
    ::umask(previousMask);
    DataFolderFixture::TearDown();
  }
  // What a run writes: both databases (open, so their -wal and -shm exist), a document, the
  // settings, a media file.
  void WriteLikeARun() {
    db = std::make_shared<Databases>(content_test::ImagePath("TelemetryDb.sqlite3"),
                                     content_test::ImagePath("ExperienceDb.sqlite3"), root);
    db->InitializeSQLite();
    ExperienceMetadata m;
    m.ExperienceId = "e1";
    ASSERT_TRUE(db->ExperienceMetadataTable().InsertOrReplaceSafe(m));
    fs::create_directories(SH::GetExperienceDirectory("e1", "en"));
    AtomicFile::WriteAllText(SH::GetExperienceDataFileName("e1", "en"), "{}");
    SH::SaveSettings(app::PlayerSettings::Defaults());
  }
  std::string LooseEntries() {
    std::string out;
    auto check = [&](const fs::path& p) {
      unsigned wanted = fs::is_directory(fs::symlink_status(p)) ? 0700u : 0600u;
      if (Mode(p) != wanted) out += p.filename().string() + " " + std::to_string(Mode(p)) + "\n";
    };
    check(root);
    for (const auto& e : fs::recursive_directory_iterator(root)) check(e.path());
    return out;
  }
  mode_t previousMask = 022;
  std::shared_ptr<Databases> db;
};

TEST_F(PrivateDataTest, AFirstStartMakesEveryFolderAndFileOwnerOnly) {
  EXPECT_EQ(engine::DataFolder::PrepareAtStart(), root);
  WriteLikeARun();
  for (const char* name : {"ExperienceDb.sqlite3-wal", "ExperienceDb.sqlite3-shm", "TelemetryDb.sqlite3-wal", "settings.json"})
    EXPECT_TRUE(fs::exists(root / name)) << name;
  EXPECT_EQ(LooseEntries(), "");
}

TEST_F(PrivateDataTest, AStartOverALooserFolderTightensItAndEverythingInside) {
  fs::create_directories(root / "Experiences" / "old_en");
  content_test::WriteFile(root / "Experiences" / "old_en" / "experienceEssentials.json", "{}");
  content_test::WriteFile(root / "user.json", "{}");
  fs::create_symlink("/etc/hostname", root / "link");  // links are left alone, their targets too
  const unsigned hostMode = Mode("/etc/hostname");
  ::chmod(root.c_str(), 0755);
  ::chmod((root / "Experiences").c_str(), 0775);
  ::chmod((root / "Experiences" / "old_en").c_str(), 0755);
  ::chmod((root / "Experiences" / "old_en" / "experienceEssentials.json").c_str(), 0644);
  ::chmod((root / "user.json").c_str(), 0666);

  engine::DataFolder::PrepareAtStart();
  fs::remove(root / "link");
  EXPECT_EQ(Mode("/etc/hostname"), hostMode);
  WriteLikeARun();
  EXPECT_EQ(LooseEntries(), "");
}

}  // namespace
