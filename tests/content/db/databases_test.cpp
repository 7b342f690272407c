// Opening the two databases from their images and bringing them to their schema versions.
#include <gtest/gtest.h>

#include "content/StorageFixture.h"
#include "content/db/Databases.h"

namespace {

using namespace content;
using content_test::DataFolderFixture;
using content_test::ImagePath;
namespace fs = std::filesystem;

// The tests start Databases in a temporary data folder and check the schema versions, columns and
// rows that result. Open performs a start; PrepareExperienceDb must run before it when a test
// needs an older working file, since the image is copied only if that file is missing. Columns are
// read through this function, one query per position in cid order, until an offset past the last
// column returns nothing: with 5 columns, offsets 0 to 4 give names and offset 5 ends the loop.
std::vector<std::string> MetadataColumns(SQLiteConnection& c) {
  std::vector<std::string> cols;
  for (int i = 0;; ++i) {
    auto name = c.ScalarText("SELECT name FROM pragma_table_info('ExperienceMetadata') ORDER BY cid LIMIT 1 OFFSET ?",
                             {static_cast<std::int64_t>(i)});
    if (!name) break;
    cols.push_back(*name);
  }
  return cols;
}

bool HasColumn(SQLiteConnection& c, const std::string& name) {
  auto cols = MetadataColumns(c);
  return std::find(cols.begin(), cols.end(), name) != cols.end();
}

class DatabasesTest : public DataFolderFixture {
 protected:
  // A successful InitializeSQLite also publishes the instance, so Databases::Current() returns
  // this same pointer afterwards.
  std::shared_ptr<Databases> Open() {
    auto db = std::make_shared<Databases>(ImagePath("TelemetryDb.sqlite3"), ImagePath("ExperienceDb.sqlite3"), root);
    db->InitializeSQLite();
    return db;
  }
  fs::path ExperienceFile() const { return root / Databases::ExperienceDbName; }
  // The experience database as an earlier version left it: the image, brought to `version` by
  // hand.
  void PrepareExperienceDb(int version, const std::vector<std::string>& extra = {}) {
    MorvelSqlManager::CreateFromImage(ImagePath("ExperienceDb.sqlite3"), ExperienceFile());
    // A connection of its own, local to this method, so the schema is prepared before Open starts
    // the upgrade on the same file.
    SQLiteConnection c(ExperienceFile());
    // Version 0 is the bare image without a DbInfo table, version 1 adds the table, and version 2
    // adds the two status columns. For version 3 the number is written, but its two columns have
    // to come from extra.
    if (version >= 1) {
      c.ExecuteScript("CREATE TABLE DbInfo (Type TEXT PRIMARY KEY, Value TEXT) WITHOUT ROWID;");
      c.Execute("INSERT INTO DbInfo VALUES ('version', ?)", {std::to_string(version)});
    }
    if (version >= 2)
      c.ExecuteScript(
          "ALTER TABLE ExperienceMetadata ADD COLUMN MediaFileStorageStatus INT DEFAULT '0';"
          "ALTER TABLE ExperienceMetadata ADD COLUMN ThumbnailFileStorageStatus INT DEFAULT '0';");
    for (const auto& sql : extra) c.ExecuteScript(sql);
    // A row that every upgrade, failed or not, has to preserve.
    c.Execute("INSERT INTO ExperienceMetadata (ExperienceId, Title) VALUES ('kept', 'Kept title')");
  }
};

TEST_F(DatabasesTest, FirstStartCreatesBothFilesAndUpgradesThemFully) {
  ASSERT_FALSE(fs::exists(ExperienceFile()));
  auto db = Open();
  EXPECT_TRUE(fs::exists(root / Databases::TelemetryDbName));
  EXPECT_TRUE(fs::exists(ExperienceFile()));
  EXPECT_EQ(db->telemetry1->MorvelDbVersion(), 2);
  EXPECT_EQ(db->telemetry3->MorvelDbVersion(), 2);
  EXPECT_EQ(db->experience->MorvelDbVersion(), 3);
  // The version is stored as text in DbInfo, hence the comparison with a string.
  EXPECT_EQ(db->telemetry1->Connection()->ScalarText("SELECT Value FROM DbInfo WHERE Type = 'version'"), "2");
  auto conn = db->experience->Connection();
  for (const char* col : {"MediaFileStorageStatus", "ThumbnailFileStorageStatus", "UsedByUser", "UsedByDevice"})
    EXPECT_TRUE(HasColumn(*conn, col)) << col;
  EXPECT_EQ(conn->ScalarText("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(Databases::Current(), db);

  // Rows written through the mapping read back whole.
  ExperienceMetadata m;
  m.ExperienceId = "e1";
  m.ChangedDateTime = engine::json::DateTime::FromParts(2023, 5, 6, 7, 8, 9, 0, engine::json::DateTimeKind::Utc);
  m.MediaFileStorageStatus = ObfuscationHelper::ObfuscationStatus::PaddingObfuscation;
  m.UsedByDevice = true;
  // The table stores the status as given here, unlike the upsert in Queries, so the whole record
  // can be compared after reading it back.
  ASSERT_TRUE(db->ExperienceMetadataTable().InsertOrReplaceSafe(m));
  EXPECT_EQ(db->ExperienceMetadataTable().GetElement("e1"), m);
}

TEST_F(DatabasesTest, ReopeningChangesNothing) {
  {
    auto db = Open();
    ExperienceMetadata m;
    m.ExperienceId = "e1";
    m.Title = "Title";
    db->ExperienceMetadataTable().InsertOrReplaceSafe(m);
  }
  std::vector<std::string> before;
  {
    // Captures the columns as the first start left them, before the second start can touch the
    // file.
    SQLiteConnection c(ExperienceFile());
    before = MetadataColumns(c);
  }
  auto db = Open();
  EXPECT_EQ(db->experience->MorvelDbVersion(), 3);
  EXPECT_EQ(db->telemetry1->MorvelDbVersion(), 2);
  EXPECT_EQ(MetadataColumns(*db->experience->Connection()), before);
  EXPECT_EQ(db->ExperienceMetadataTable().GetElement("e1")->Title, "Title");
}

TEST_F(DatabasesTest, AnExistingWorkingFileIsNeverReplacedByTheImage) {
  // The file is already at the final version, so no step has work to do. The "kept" row was
  // inserted by hand, and copying the image over the file would lose it.
  PrepareExperienceDb(3, {"ALTER TABLE ExperienceMetadata ADD COLUMN UsedByUser BOOL DEFAULT '0';"
                          "ALTER TABLE ExperienceMetadata ADD COLUMN UsedByDevice BOOL DEFAULT '0';"});
  auto db = Open();
  EXPECT_EQ(db->ExperienceMetadataTable().GetElement("kept")->Title, "Kept title");
  EXPECT_FALSE(MorvelSqlManager::CreateFromImage(ImagePath("ExperienceDb.sqlite3"), ExperienceFile()));
}

TEST_F(DatabasesTest, AStartAtVersionTwoRunsOnlyTheLastStep) {
  // The status columns already exist at this version. Running the step that adds them again would
  // fail on a duplicate column, so reaching version 3 shows that it was skipped.
  PrepareExperienceDb(2);
  auto db = Open();
  auto conn = db->experience->Connection();
  EXPECT_EQ(db->experience->MorvelDbVersion(), 3);
  EXPECT_TRUE(HasColumn(*conn, "UsedByUser"));
  EXPECT_TRUE(HasColumn(*conn, "UsedByDevice"));
  EXPECT_EQ(db->ExperienceMetadataTable().GetElement("kept")->Title, "Kept title");
}

// A step that fails part-way leaves the earlier version whole (its first statement undone),
// the later steps do not run on the half-made schema, and the next start succeeds once the
// cause is gone.
TEST_F(DatabasesTest, AFailingStepIsRolledBackAndRetriedAtTheNextStart) {
  struct Case {
    int startVersion;
    std::string conflictingColumn;  // already present, so the step's second statement fails
    std::string undoneColumn;       // added by the step's first statement
    int versionAfterFailure;
  };
  // From version 0 the step to 1 succeeds, then the step to 2 adds MediaFileStorageStatus and
  // fails on the existing thumbnail column, which leaves version 1. From version 2 the step to 3
  // adds UsedByUser and fails on UsedByDevice, which leaves version 2.
  const std::vector<Case> cases = {
      {0, "ThumbnailFileStorageStatus", "MediaFileStorageStatus", 1},
      {2, "UsedByDevice", "UsedByUser", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("from version " + std::to_string(c.startVersion));
    // The published databases are released before their files are deleted. The -wal and -shm files
    // go as well, so that nothing from the previous case is combined with the new file.
    Databases::Reset();
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(ExperienceFile().string() + suffix);
    PrepareExperienceDb(c.startVersion, {"ALTER TABLE ExperienceMetadata ADD COLUMN " + c.conflictingColumn + " INT;"});
    {
      auto db = Open();
      auto conn = db->experience->Connection();
      EXPECT_EQ(db->experience->MorvelDbVersion(), c.versionAfterFailure);
      EXPECT_FALSE(HasColumn(*conn, c.undoneColumn));
      // Only this case has a later step to hold back: UsedByUser belongs to version 3, which must
      // not be attempted after the step to 2 failed.
      if (c.startVersion == 0) {
        EXPECT_FALSE(HasColumn(*conn, "UsedByUser"));
      }
      EXPECT_FALSE(conn->IsInTransaction());
      EXPECT_EQ(db->ExperienceMetadataTable().GetElementsCount(), 1);
      // The conflicting column is still there, so another attempt fails too. Dropping it below
      // removes the cause before the next start.
      EXPECT_FALSE(db->UpgradeExperienceDbIfNeeded());
      conn->ExecuteScript("ALTER TABLE ExperienceMetadata DROP COLUMN " + c.conflictingColumn + ";");
    }
    Databases::Reset();
    auto db = Open();
    EXPECT_EQ(db->experience->MorvelDbVersion(), 3);
    for (const char* col : {"MediaFileStorageStatus", "ThumbnailFileStorageStatus", "UsedByUser", "UsedByDevice"})
      EXPECT_TRUE(HasColumn(*db->experience->Connection(), col)) << col;
    EXPECT_EQ(db->ExperienceMetadataTable().GetElement("kept")->Title, "Kept title");
  }
}

TEST_F(DatabasesTest, AMissingImageIsAClearError) {
  auto db = std::make_shared<Databases>(tmp / "none.sqlite3", tmp / "none.sqlite3", root);
  try {
    db->InitializeSQLite();
    FAIL() << "opened without an image";
  } catch (const SQLiteException& e) {
    EXPECT_NE(std::string(e.what()).find("Initial database image not found"), std::string::npos);
  }
  // A start that fails must not publish its instance.
  EXPECT_EQ(Databases::Current(), nullptr);
}

TEST_F(DatabasesTest, AStaleJournalBesideAMissingFileIsNotReplayed) {
  // The database file itself does not exist, only a leftover journal of 4096 junk bytes. The start
  // has to create the file from the image without applying them, which the integrity check
  // confirms.
  content_test::WriteFile(ExperienceFile().string() + "-wal", std::string(4096, 'x'));
  auto db = Open();
  EXPECT_EQ(db->experience->MorvelDbVersion(), 3);
  EXPECT_EQ(db->experience->Connection()->ScalarText("PRAGMA integrity_check"), "ok");
}

}  // namespace
