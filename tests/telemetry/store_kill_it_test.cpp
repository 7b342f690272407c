// A process killed with SIGKILL in the middle of a send pass loses no stored row, and the next
// pass sends again at most what the killed one had sent without deleting (at least once, never
// more than twice).
//
// The test runs this executable again as the sender (MORVEL_KILL_TELEMETRY_PASS set): a global
// test environment opens the telemetry database and runs passes through a sink that appends each
// row's text to a log file before answering, until it is killed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "content/StorageFixture.h"
#include "content/storage/AtomicFile.h"
#include "content/storage/StorageHelper.h"
#include "telemetry/TelemetryTables.h"
#include "support/ChildProcess.h"

namespace {

using namespace std::chrono_literals;
using content_test::DataFolderFixture;
using content_test::ImagePath;
namespace fs = std::filesystem;
namespace SH = content::StorageHelper;

constexpr int kRows = 200;
constexpr int kRounds = 20;

// Appends every row it is given to a file, one text per line, then answers that all were taken.
class FileLogSink : public telemetry::ITelemetrySink {
 public:
  explicit FileLogSink(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600)) {}
  ~FileLogSink() override { ::close(fd_); }
  bool SendSingleEvent(const telemetry::SQLiteTelemetry& row, bool) override {
    Append(row.SerializedEvent + "\n");
    return true;
  }
  telemetry::BatchSendResult SendEventsInBatch(const std::vector<const telemetry::SQLiteTelemetry*>& rows, bool) override {
    std::string lines;
    telemetry::BatchSendResult r;
    r.successes.emplace();
    for (const auto* row : rows) {
      lines += row->SerializedEvent + "\n";
      r.successes->push_back(*row->Id);
    }
    Append(lines);
    // The answer takes a while: the kill often lands between the send and the delete.
    std::this_thread::sleep_for(1ms);
    return r;
  }

 private:
  void Append(const std::string& s) {
    // One write: the kernel has all of it or none of it when the process dies.
    if (::write(fd_, s.data(), s.size()) != static_cast<ssize_t>(s.size())) std::abort();
  }
  int fd_;
};

[[noreturn]] void RunSender() {
  auto db = std::make_shared<content::Databases>(ImagePath("TelemetryDb.sqlite3"), ImagePath("ExperienceDb.sqlite3"), SH::Root());
  db->InitializeSQLite();
  telemetry::TelemetryStore::SetOnlineCheck([] { return true; });
  auto& table = db->RealTimeTable();
  table.SetSink(std::make_shared<FileLogSink>(SH::Root() + "/sent.log"));
  content::AtomicFile::WriteAllText(SH::Root() + "/sender-ready", "ready");
  for (;;) {
    table.SendRemainingElements();
    std::this_thread::sleep_for(1ms);
  }
}

class SenderEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    if (std::getenv("MORVEL_KILL_TELEMETRY_PASS")) RunSender();
  }
};
[[maybe_unused]] testing::Environment* const g_sender = testing::AddGlobalTestEnvironment(new SenderEnvironment);

class StoreKillTest : public DataFolderFixture {
 protected:
  pid_t StartSender() {
    return testing_support::SpawnSelf("MORVEL_KILL_TELEMETRY_PASS=1", "StoreKillTest.*");
  }
  std::shared_ptr<content::Databases> Open() {
    auto db = std::make_shared<content::Databases>(ImagePath("TelemetryDb.sqlite3"), ImagePath("ExperienceDb.sqlite3"), root);
    db->InitializeSQLite();
    return db;
  }
  std::vector<std::string> SentLog() {
    std::vector<std::string> lines;
    std::ifstream in(root / "sent.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

TEST_F(StoreKillTest, AKilledPassLosesNoRowAndSendsNoneMoreThanTwice) {
  std::mt19937 rng(20261227);
  const fs::path ready = root / "sender-ready";
  int killedMidPass = 0;
  int roundsWithResends = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove(ready);
    fs::remove(root / "sent.log");

    // The stored rows of this round.
    std::set<std::string> stored;
    {
      auto db = Open();
      telemetry::TelemetryStore::SetOnlineCheck([] { return false; });
      for (int i = 0; i < kRows; ++i) {
        telemetry::RealTimeTelemetryElement row;
        row.SerializedEvent = "{\"round\":" + std::to_string(round) + ",\"n\":" + std::to_string(i) + "}";
        stored.insert(row.SerializedEvent);
        db->RealTimeTable().SendOrStoreAsync(row);
      }
      ASSERT_TRUE(db->RealTimeTable().WaitForPendingWork(20s));
      ASSERT_EQ(db->RealTimeTable().GetElementsCount(), kRows);
      content::Databases::Reset();
    }

    pid_t pid = StartSender();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(ready); }, 30s)) << "the sender did not start";
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(rng)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    auto db = Open();
    auto& table = db->RealTimeTable();
    EXPECT_EQ(db->telemetry2->Connection()->ScalarText("PRAGMA integrity_check"), "ok");
    std::map<std::string, int> sends;
    for (const auto& line : SentLog()) ++sends[line];
    std::set<std::string> remaining;
    for (const auto& r : table.GetElements(kRows * 2)) remaining.insert(r.SerializedEvent);
    if (!remaining.empty()) ++killedMidPass;
    // No row lost: each is still stored or was sent; none was deleted unsent.
    for (const auto& text : stored) ASSERT_TRUE(remaining.count(text) || sends.count(text)) << text;
    for (const auto& text : remaining) EXPECT_TRUE(stored.count(text)) << text;

    // The next pass sends what is left.
    auto recording = std::make_shared<telemetry::RecordingTelemetrySink>();
    table.SetSink(recording);
    telemetry::TelemetryStore::SetOnlineCheck([] { return true; });
    auto pass = table.SendRemainingElements();
    EXPECT_FALSE(pass.failed);
    EXPECT_EQ(table.GetElementsCount(), 0);
    for (const auto& text : recording->SentEvents()) ++sends[text];
    bool resent = false;
    for (const auto& text : stored) {
      EXPECT_GE(sends[text], 1) << text;
      EXPECT_LE(sends[text], 2) << text;
      resent = resent || sends[text] == 2;
    }
    roundsWithResends += resent ? 1 : 0;
    telemetry::TelemetryStore::ResetOnlineCheck();
    content::Databases::Reset();
  }
  // Most kills must land inside a pass, or the test shows nothing.
  EXPECT_GE(killedMidPass, kRounds / 2);
  // ...and some between a send and its delete (those rows go twice).
  EXPECT_GE(roundsWithResends, 1);
  std::printf("killed inside a pass: %d of %d rounds, with rows sent again: %d\n", killedMidPass, kRounds, roundsWithResends);
}

}  // namespace
