// A full disk: the data folder on a small tmpfs filled to the last block. Each write fails
// cleanly (the earlier state whole, no temporary or partial file left), and succeeds once space
// is back. Mounting needs root: elsewhere the tests are skipped.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>

#include "common/PlayerSettings.h"
#include "content/StorageFixture.h"
#include "content/storage/AtomicFile.h"
#include "engine/core/Log.h"
#include "engine/json/Json.h"
#include "identity/net/HttpClientWithProgress.h"
#include "model/DocumentJson.h"
#include "support/FakeWebService.h"
#include "telemetry/TelemetryStore.h"
#include "telemetry/TelemetryTables.h"

namespace {

using namespace content;
namespace fs = std::filesystem;
namespace SH = content::StorageHelper;

// The fixture replaces the data folder with a one-megabyte tmpfs of its own, so a test can use up
// the space with Fill and give it back with Free without touching the real disk. Tests follow one
// pattern: store something, fill, take the names, attempt a write that must fail, compare, free,
// and repeat the write. The databases are given the folder only after the mount.
class FullDiskTest : public content_test::DataFolderFixture {
 protected:
  void SetUp() override {
    DataFolderFixture::SetUp();
    // GTEST_SKIP returns from SetUp, and googletest then leaves out the test body but still runs
    // TearDown. TearDown therefore has to cope with mounted false and db null.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    if (::mount("tmpfs", root.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    // Set straight after the mount, so TearDown unmounts even when a later step of SetUp throws.
    mounted = true;
    // A new tmpfs is empty and hides whatever the folder held before, so the experiences folder
    // has to be created on it.
    fs::create_directories(SH::ExperiencesDirectory());
    db = std::make_shared<Databases>(content_test::ImagePath("TelemetryDb.sqlite3"),
                                     content_test::ImagePath("ExperienceDb.sqlite3"), root);
    db->InitializeSQLite();
  }
  void TearDown() override {
    // The shared instance and the fixture's own pointer are both let go before the disk is taken
    // away.
    content::Databases::Reset();
    db.reset();
    // MNT_DETACH removes the mount from the tree at once, even while a file on it is still open. A
    // plain unmount would fail as busy and leave it in place.
    if (mounted) ::umount2(root.c_str(), MNT_DETACH);
    DataFolderFixture::TearDown();
  }
  // Takes every free block of the disk.
  void Fill() {
    // O_CREAT makes the filler anew after Free has deleted it, which the telemetry test relies on
    // when it fills the disk twice.
    int fd = ::open((root / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0);
    std::string block(4096, 'f');
    // A short write still counts as progress; the loop ends only when write returns 0 or -1, as it
    // does when no space is left.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    // Single bytes use up any rest that was too small for a whole block of 4096.
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
  }
  // Deleting the file returns its blocks because Fill has closed it; an open descriptor would keep
  // them in use.
  void Free() { fs::remove(root / "filler"); }
  // The names in the data folder, at any depth (what a failed write must not add to).
  std::set<std::string> Names() {
    // A sorted set makes two listings comparable whatever order the directory iterator gives. The
    // filler is left out because it belongs to the test.
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.path().filename() != "filler") out.insert(fs::relative(e.path(), root).string());
    return out;
  }
  bool mounted = false;
  std::shared_ptr<Databases> db;
};

TEST_F(FullDiskTest, ASettingsSaveFailsWholeAndSucceedsOnceSpaceIsBack) {
  auto before = app::PlayerSettings::Defaults();
  SH::SaveSettings(before);
  auto after = before;
  after.HandMode = true;
  // The long value makes the new settings larger than 3000 bytes, so saving them needs space that
  // is no longer there.
  after.ProxyInput = std::string(3000, 'p');
  Fill();
  const auto names = Names();
  try {
    SH::SaveSettings(after);
    FAIL() << "the save went through on a full disk";
  } catch (const fs::filesystem_error& e) {
    // Checking the code ties the failure to the full disk; an error with another cause, such as a
    // missing folder, would not pass.
    EXPECT_EQ(e.code(), std::errc::no_space_on_device) << e.what();
  }
  EXPECT_EQ(SH::ReadSettings()->ToJson(), before.ToJson());
  EXPECT_EQ(Names(), names);
  Free();
  SH::SaveSettings(after);
  EXPECT_EQ(SH::ReadSettings()->ToJson(), after.ToJson());
}

TEST_F(FullDiskTest, ADocumentWriteFailsWholeAndSucceedsOnceSpaceIsBack) {
  auto doc = std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(
      content_test::ReadFile(fs::path(MORVEL_SOURCE_DIR) / "tests/fixtures/documents/doors-panels-quiz.json")));
  auto first = SH::WriteExperienceDataAsync("e1", "en", doc);
  ASSERT_TRUE(WaitFor([&] { return first.IsCompleted(); }));
  first.Result();
  const std::string stored = content_test::ReadFile(SH::GetExperienceDataFileName("e1", "en"));
  // The title changes only after the first write has completed, since that task was handed the
  // same shared document. At 8000 characters the new text needs more than one block of 4096.
  doc->Experience->Title = std::string(8000, 't');
  Fill();
  const auto names = Names();
  auto second = SH::WriteExperienceDataAsync("e1", "en", doc);
  ASSERT_TRUE(WaitFor([&] { return second.IsCompleted(); }));
  try {
    // The failure surfaces here: Result throws in the test what went wrong in the task.
    second.Result();
    FAIL() << "the write went through on a full disk";
  } catch (const fs::filesystem_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_space_on_device) << e.what();
  }
  EXPECT_EQ(content_test::ReadFile(SH::GetExperienceDataFileName("e1", "en")), stored);
  EXPECT_EQ(Names(), names);
  Free();
  auto third = SH::WriteExperienceDataAsync("e1", "en", doc);
  ASSERT_TRUE(WaitFor([&] { return third.IsCompleted(); }));
  third.Result();
  EXPECT_EQ(content_test::ReadFile(SH::GetExperienceDataFileName("e1", "en")), engine::json::Write(*doc));
}

TEST_F(FullDiskTest, ACatalogueBatchFailsWithoutHalfItsRowsAndSucceedsOnceSpaceIsBack) {
  auto& table = db->ExperienceMetadataTable();
  ExperienceMetadata kept;
  kept.ExperienceId = "kept";
  kept.Title = "Kept";
  ASSERT_TRUE(table.InsertOrReplaceSafe(kept));
  // Sixty descriptions of 4000 characters come to 240,000 bytes, which fits on the freed disk with
  // room for database overhead.
  std::vector<ExperienceMetadata> batch(60);
  for (size_t i = 0; i < batch.size(); ++i) {
    batch[i].ExperienceId = "e" + std::to_string(i);
    batch[i].Description = std::string(4000, 'd');
  }
  Fill();
  {
    engine::Log::Capture log;
    EXPECT_FALSE(table.InsertOrReplaceSafe(batch));
    size_t reports = 0;
    // Each matching line adds one, so the total shows a single report for the whole batch and not
    // one per row.
    for (const auto& line : log.lines())
      reports += line.text.find("Error inserting or replacing in batch in database table ExperienceMetadata") !=
                 std::string::npos;
    EXPECT_EQ(reports, 1u);
  }
  EXPECT_EQ(table.GetElementsCount(), 1);
  EXPECT_EQ(table.GetElement("kept")->Title, "Kept");
  // A transaction left open would still hold the connection when the batch is tried again below.
  EXPECT_FALSE(db->experience->Connection()->IsInTransaction());
  Free();
  EXPECT_TRUE(table.InsertOrReplaceSafe(batch));
  // The kept row plus the 60 of the batch.
  EXPECT_EQ(table.GetElementsCount(), 61);
  EXPECT_EQ(db->experience->Connection()->ScalarText("PRAGMA quick_check"), "ok");
}

TEST_F(FullDiskTest, ADownloadFailsWithoutAPartialFileAndSucceedsOnceSpaceIsBack) {
  testing_support::FakeWebService web;
  engine::HttpClient client;
  const std::string content = testing_support::FakeWebService::MakeContent(400000);
  web.AddFile("/files/big.mp4", content);
  const fs::path target = fs::path(SH::ExperiencesDirectory()) / "e1_en" / "Video" / "big.mp4";
  fs::create_directories(target.parent_path());
  // An earlier file at the target shows that a failed download neither truncates nor removes what
  // was there.
  content_test::WriteFile(target, "the earlier file");
  auto download = [&] {
    identity::HttpClientWithProgress d(client, web.Url("/files/big.mp4"), target.string());
    // With no head writer the finished file holds just the served bytes, so it can be compared
    // with them directly.
    d.set_headWriter(nullptr);
    d.StartDownload();
  };
  Fill();
  const auto names = Names();
  EXPECT_ANY_THROW(download());
  EXPECT_EQ(content_test::ReadFile(target), "the earlier file");
  EXPECT_EQ(Names(), names);
  Free();
  download();
  EXPECT_EQ(content_test::ReadFile(target), content);
}

TEST_F(FullDiskTest, TelemetryRowsThatFindNoSpaceLeaveTheStoreWholeAreReportedOnceAndStoreAgainLater) {
  using namespace std::chrono_literals;
  telemetry::TelemetryStore::SetOnlineCheck([] { return false; });  // every row goes to the store
  auto& table = db->AppInsightsTable();
  auto store = [&](const std::string& text) {
    telemetry::TelemetryElement row;
    row.SerializedEvent = text;
    table.SendOrStoreAsync(row);
    // Waiting here makes the calls run one after another, so counts and log lines are settled when
    // store returns.
    ASSERT_TRUE(table.WaitForPendingWork(20s));
  };
  store(R"({"n":"kept"})");
  ASSERT_EQ(table.GetElementsCount(), 1);
  const std::string big(6000, 'x');
  Fill();
  const auto names = Names();
  size_t reports = 0;
  {
    engine::Log::Capture log;
    for (int i = 0; i < 4; ++i) store(R"({"n":")" + big + std::to_string(i) + R"("})");
    for (const auto& line : log.lines())
      reports += line.text.find("Could not store event in " + table.TableName() + " table!") != std::string::npos;
  }
  // Four rows are lost in a row but reported once, while LostRows counts each of them.
  EXPECT_EQ(reports, 1u);
  EXPECT_EQ(table.LostRows(), 4);
  EXPECT_EQ(Names(), names);
  ASSERT_EQ(table.GetElementsCount(), 1);
  EXPECT_EQ(table.GetElements(10)[0].SerializedEvent, R"({"n":"kept"})");
  EXPECT_EQ(db->telemetry1->Connection()->ScalarText("PRAGMA quick_check"), "ok");

  Free();
  store(R"({"n":"after"})");
  // The kept row and the new one: the four lost rows are not stored afterwards.
  EXPECT_EQ(table.GetElementsCount(), 2);
  EXPECT_EQ(table.GetElements(10)[1].SerializedEvent, R"({"n":"after"})");
  // Space runs out again: that is a new failure, reported again.
  Fill();
  {
    engine::Log::Capture log;
    store(R"({"n":")" + big + R"("})");
    size_t again = 0;
    for (const auto& line : log.lines())
      again += line.text.find("Could not store event in " + table.TableName() + " table!") != std::string::npos;
    EXPECT_EQ(again, 1u);
  }
  Free();
  // The online check is static and outlives this test, so it is put back for those that follow.
  telemetry::TelemetryStore::ResetOnlineCheck();
}

}  // namespace
