// Experience lists holding ids or languages that cannot name a folder: the good entries sync,
// the bad ones are left out (or, already stored, deleted without touching files), and every
// later sync and the clear-everything still work.
#include <gtest/gtest.h>
#include <unistd.h>

#include "content/StorageFixture.h"
#include "content/db/Queries.h"
#include "content/storage/StorageHelper.h"

namespace {

using namespace content;
using content_test::DatabaseFixture;
using content_test::WriteFile;
namespace fs = std::filesystem;
namespace SH = content::StorageHelper;

// The first language given becomes the default one and the others do not: {"fr", "../en"} makes
// "fr" the default.
ExperienceMetadataLanguages Record(const std::string& id, std::vector<std::string> langs = {"en"}) {
  ExperienceMetadataLanguages r;
  r.Metadata.ExperienceId = id;
  r.Metadata.Title = "Title of " + id;
  for (size_t i = 0; i < langs.size(); ++i) r.Languages.push_back(ExperienceLanguage::GetNewLanguage(id, langs[i], i == 0));
  return r;
}

// Maps each path below dir to its size, with 0 for folders. Two snapshots are equal when the same
// paths exist with the same sizes, so a rewrite of equal length goes unnoticed.
std::map<std::string, std::uintmax_t> Snapshot(const fs::path& dir, const fs::path& skip) {
  std::map<std::string, std::uintmax_t> out;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path() == skip) {
      // Leaving the entry out is not enough: the iterator would still descend into the folder and
      // list what it holds.
      it.disable_recursion_pending();
      continue;
    }
    // Matches by substring so that the -wal and -shm companions are left out too; syncs change
    // their sizes.
    if (it->path().filename().string().find(".sqlite3") != std::string::npos) continue;  // the databases
    out[it->path().string()] = it->is_regular_file() ? it->file_size() : 0;
  }
  return out;
}

class HostileCatalogueTest : public DatabaseFixture {
 protected:
  // These files stand beside the experiences, where ids such as "../x" or "a/b" might lead if they
  // were joined to a path unchecked.
  void SetUp() override {
    DatabaseFixture::SetUp();
    WriteFile(tmp / "outside" / "victim.txt", "keep me");
    WriteFile(tmp / "x" / "victim.txt", "keep me too");
    WriteFile(fs::path(SH::Root()) / "b" / "victim.txt", "and me");
  }
  // A failed ASSERT leaves this helper but not the calling test, which goes on to its own checks.
  void RunSync(std::vector<ExperienceMetadataLanguages> list, bool isDevice) {
    auto t = Queries::Shared().UpdateLocalTablesAndCleanExperiencesAsync(std::move(list), isDevice);
    ASSERT_TRUE(WaitFor([&] { return t.IsCompleted(); }));
    t.Result();
  }
  std::set<std::string> StoredIds() {
    std::set<std::string> ids;
    for (const auto& e : Queries::Shared().GetAllExpMetadataLang(std::nullopt, false)) ids.insert(e.Metadata.ExperienceId);
    return ids;
  }
};

// One unusable language costs the whole entry: good2 is left out although its "fr" could be
// stored. The second round syncs the same list against the tables the first one left.
TEST_F(HostileCatalogueTest, GoodEntriesSyncNextToUnusableOnesTwiceInARow) {
  const fs::path experiences = SH::ExperiencesDirectory();
  // good1 has media before it is synced, so the test also sees that its neighbours' rejection does
  // not cost it its files.
  WriteFile(fs::path(SH::GetExperienceDirectory("good1", "en")) / "Pic2D" / "m._png", "media");
  const auto before = Snapshot(tmp, experiences);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Built anew in each round because RunSync takes the list by move.
    std::vector<ExperienceMetadataLanguages> list = {Record("good1"), Record("a/b"), Record(""), Record("../x"),
                                                     Record("good2", {"fr", "../en"}), Record("good3", {"de"})};
    RunSync(std::move(list), false);
    EXPECT_EQ(StoredIds(), (std::set<std::string>{"good1", "good3"}));
  }
  EXPECT_EQ(Snapshot(tmp, experiences), before);
  EXPECT_TRUE(fs::exists(fs::path(SH::GetExperienceDirectory("good1", "en")) / "Pic2D" / "m._png"));
}

TEST_F(HostileCatalogueTest, RowsStoredByEarlierVersionsAreDroppedWithoutTouchingFiles) {
  // Rows an older version let in, straight into the tables.
  for (const char* id : {"a/b", "", "../x"}) {
    ExperienceMetadata m;
    m.ExperienceId = id;
    db->ExperienceMetadataTable().InsertOrReplaceSafe(m);
    db->ExperienceLanguageTable().InsertOrReplaceSafe(std::vector<ExperienceLanguage>{ExperienceLanguage::GetNewLanguage(id, "en", true)});
  }
  ExperienceMetadata ok;
  ok.ExperienceId = "ok";
  db->ExperienceMetadataTable().InsertOrReplaceSafe(ok);
  // The id is usable here and the language is not, so a check of ids alone would miss this row.
  db->ExperienceLanguageTable().InsertOrReplaceSafe(
      std::vector<ExperienceLanguage>{ExperienceLanguage::GetNewLanguage("ok", "..", true)});
  const auto before = Snapshot(tmp, SH::ExperiencesDirectory());

  // Clearing everything steps over them.
  EXPECT_NO_THROW(SH::DeleteAllLocalFiles(ExperienceType::Other));
  // None of the stored rows is in this list, so the sync has to delete them all, including those
  // whose folder cannot be named.
  RunSync({Record("good")}, false);
  EXPECT_EQ(StoredIds(), (std::set<std::string>{"good"}));
  // A leftover from the first sync would show up here as an extra id or a failure.
  RunSync({Record("good"), Record("new")}, false);
  EXPECT_EQ(StoredIds(), (std::set<std::string>{"good", "new"}));
  EXPECT_NO_THROW(SH::DeleteAllLocalFiles(ExperienceType::Other));
  EXPECT_EQ(Snapshot(tmp, SH::ExperiencesDirectory()), before);
}

TEST_F(HostileCatalogueTest, OverlongIdsAndLanguagesAreLeftOutAndSignInStaysPossible) {
  // Both lengths exceed the 255 bytes that common file systems allow for one name, though each
  // character is harmless.
  const std::string longId(10000, 'e');
  const std::string longLang(300, 'l');
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    RunSync({Record("good1"), Record(longId), Record("good2", {longLang})}, false);
    EXPECT_EQ(StoredIds(), (std::set<std::string>{"good1"}));
  }
  // The server drops good1: its files go, and the next sync works as the first did.
  WriteFile(fs::path(SH::GetExperienceDirectory("good1", "en")) / "Pic2D" / "m._png", "media");
  // good1 is missing from this list, which makes the sync remove its row and its folder even
  // though an overlong id comes first.
  RunSync({Record(longId), Record("good3")}, false);
  EXPECT_EQ(StoredIds(), (std::set<std::string>{"good3"}));
  EXPECT_FALSE(fs::exists(SH::GetExperienceDirectory("good1", "en")));
}

TEST_F(HostileCatalogueTest, AnExperienceWhoseFilesCannotBeDeletedHoldsUpNoOther) {
  // Permission bits do not stop root, so the deletion would succeed and nothing would be tested.
  if (::geteuid() == 0) GTEST_SKIP() << "root removes files from read-only folders";
  RunSync({Record("stuck"), Record("gone"), Record("kept")}, false);
  const fs::path stuck = SH::GetExperienceDirectory("stuck", "en");
  WriteFile(stuck / "Pic2D" / "m._png", "media");
  WriteFile(fs::path(SH::GetExperienceDirectory("gone", "en")) / "Pic2D" / "m._png", "media");
  // A folder that refuses the removal of its files.
  fs::permissions(stuck / "Pic2D", fs::perms::owner_read | fs::perms::owner_exec);
  // Both stuck and gone are to be removed here. The failure on one must not keep the other from
  // being deleted.
  RunSync({Record("kept")}, false);
  // Given back before the checks, so that the second sync can delete the folder.
  fs::permissions(stuck / "Pic2D", fs::perms::owner_all);
  // The row stays as long as its files do; otherwise no later sync would know that they are still
  // to be deleted.
  EXPECT_EQ(StoredIds(), (std::set<std::string>{"kept", "stuck"})) << "the stuck one waits for the next sync";
  EXPECT_FALSE(fs::exists(SH::GetExperienceDirectory("gone", "en")));
  RunSync({Record("kept")}, false);
  EXPECT_EQ(StoredIds(), (std::set<std::string>{"kept"}));
}

}  // namespace
