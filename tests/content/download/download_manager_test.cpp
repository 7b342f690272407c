// The file download engine against the fake web service: the parallel limit, retries, the
// error callback after the fourth failure, cancellation, the offline refusal, the bearer token,
// disposal; and the progress summary's text.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "common/Config.h"
#include "common/Strings.h"
#include "content/StorageFixture.h"
#include "content/download/DownloadManager.h"
#include "content/download/DownloadingFile.h"
#include "content/download/DownloadingProgress.h"
#include "engine/core/Log.h"
#include "support/FakeWebService.h"

namespace {

using content::DownloadManager;
using testing_support::FakeWebService;
namespace fs = std::filesystem;

// Collects how each file ended, keyed by its target path. The callbacks may run on download
// threads, so both maps are guarded by m.
struct Outcome {
  std::mutex m;
  std::map<std::string, int> successes;                // path -> retry count
  std::map<std::string, std::exception_ptr> errors;    // path -> error
  // Takes the lock itself, and std::mutex is not recursive: wait on this first and lock m
  // afterwards, as the tests do.
  int Settled() {
    std::lock_guard lock(m);
    return static_cast<int>(successes.size() + errors.size());
  }
};

// An exception's text can only be reached by throwing it again. Something not derived from
// std::exception passes through and fails the test.
std::string What(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  }
}

class DownloadManagerTest : public content_test::DatabaseFixture {
 protected:
  void SetUp() override {
    DatabaseFixture::SetUp();
    app::PlayerSettings::SetEndpoints({web.base(), "https://dev.invalid", "https://shadow.invalid", "https://local.invalid"});
    auto s = app::PlayerSettings::Defaults();
    s.set_Host(web.base());
    app::Config::set_settings(s);
    dir = tmp / "files";
    fs::create_directories(dir);
  }
  void TearDown() override {
    // The identity source is shared by the whole process; left in place it would carry a token
    // into later tests.
    DownloadManager::SetIdentitySource({});
    app::Config::Reset();
    app::PlayerSettings::ResetEndpoints();
    DatabaseFixture::TearDown();
  }
  // The name must stay the last parameter, because the bearer token test takes whatever follows
  // the last '=' as the file's name. Experience "e" and type Pic2D match the AddMedia calls below.
  std::string Url(const std::string& name) {
    return web.Url("/api/DownloadResource/GetResourceFromAzure?experienceId=e&type=Pic2D&element=Main&name=" + name);
  }
  // The callbacks capture this and write to out, so a test has to wait until its files have
  // settled before it ends. The path is captured by value because the local is gone by then.
  void Add(DownloadManager& m, const std::string& name) {
    const std::string path = (dir / name).string();
    m.AddToDownloadQueue(
        Url(name), path,
        [this, path](int retry) {
          std::lock_guard lock(out.m);
          out.successes[path] = retry;
        },
        nullptr,
        [this, path](std::exception_ptr e) {
          std::lock_guard lock(out.m);
          out.errors[path] = e;
        });
  }
  FakeWebService web;
  fs::path dir;
  Outcome out;
};

TEST_F(DownloadManagerTest, NeverRunsMoreTransfersThanItsUnits) {
  for (int i = 0; i < 5; ++i) web.AddMedia("e", "Pic2D", "f" + std::to_string(i), FakeWebService::MakeContent(200000, i));
  // Long enough that the two units overlap even on a loaded machine.
  web.SetMediaPieceDelay(25);
  // Declared before the manager in each test, so the source of the token is destroyed after it.
  engine::CancellationTokenSource cts;
  DownloadManager manager(2, 30, cts.Token(), false);
  for (int i = 0; i < 5; ++i) Add(manager, "f" + std::to_string(i));
  ASSERT_TRUE(WaitFor([&] { return out.Settled() == 5; }));
  // Equality checks both sides: never a third transfer, and two that really ran side by side.
  EXPECT_EQ(web.MaxConcurrentMedia(), 2);
  EXPECT_EQ(out.successes.size(), 5u);
  // Each file has its own seed, so bytes written to the wrong file by a parallel transfer would
  // show.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(content_test::ReadFile(dir / ("f" + std::to_string(i))), FakeWebService::MakeContent(200000, i));
}

TEST_F(DownloadManagerTest, RetriesAtOnceAndFailsAfterTheFourthAttempt) {
  struct Case {
    int failures;
    bool succeeds;
    int retryCount;
    size_t retryLines;
  };
  // Two failures mean three requests, two retry lines and a success that reports 2 retries. Four
  // failures use up all four requests; the last one goes to the error callback instead of the log,
  // which leaves three lines.
  const Case cases[] = {{0, true, 0, 0}, {2, true, 2, 2}, {3, true, 3, 3}, {4, false, 0, 3}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failures);
    const std::string name = "r" + std::to_string(n++);
    web.AddMedia("e", "Pic2D", name, "content of " + name);
    web.FailMedia(name, c.failures, 503);
    // A new capture for each case, so that retry lines of earlier cases are not counted.
    engine::Log::Capture log;
    engine::CancellationTokenSource cts;
    DownloadManager manager(1, 30, cts.Token(), false);
    Add(manager, name);
    // Results pile up in out over the cases and n has already been raised, so it equals the number
    // of files added so far.
    ASSERT_TRUE(WaitFor([&] { return out.Settled() == n; }));
    const std::string path = (dir / name).string();
    // One request more than there are failures, with four as the limit: 0, 2, 3 and 4 failures
    // give 1, 3, 4 and 4.
    EXPECT_EQ(web.MediaRequests(name), std::min(c.failures + 1, 4));
    size_t lines = 0;
    for (const auto& l : log.lines())
      if (l.text.find("--- Exception (DownloadAsync), retry") != std::string::npos) ++lines;
    EXPECT_EQ(lines, c.retryLines);
    std::lock_guard lock(out.m);
    if (c.succeeds) {
      ASSERT_TRUE(out.successes.count(path));
      EXPECT_EQ(out.successes[path], c.retryCount);
      EXPECT_EQ(content_test::ReadFile(path), "content of " + name);
    } else {
      ASSERT_TRUE(out.errors.count(path));
      EXPECT_NE(What(out.errors[path]).find("503"), std::string::npos);
      EXPECT_FALSE(fs::exists(path));
      // A failed download must not leave its partial file behind either.
      EXPECT_FALSE(fs::exists(path + ".part"));
    }
  }
}

TEST_F(DownloadManagerTest, CancellingEndsWaitingFilesInTheirErrorCallbackWithoutRetryLines) {
  for (int i = 0; i < 4; ++i) web.AddMedia("e", "Pic2D", "c" + std::to_string(i), FakeWebService::MakeContent(400000, i));
  // Large files in slow pieces keep the first transfer running until the cancel arrives.
  web.SetMediaPieceDelay(20);
  engine::CancellationTokenSource cts;
  DownloadManager manager(1, 30, cts.Token(), false);
  engine::Log::Capture log;
  for (int i = 0; i < 4; ++i) Add(manager, "c" + std::to_string(i));
  // With a single unit this means one file under way and three waiting, so the cancel meets both
  // kinds.
  ASSERT_TRUE(web.WaitForRequests("/api/DownloadResource/GetResourceFromAzure", 1, std::chrono::seconds(5)));
  cts.Cancel();
  ASSERT_TRUE(WaitFor([&] { return out.Settled() == 4; }));
  std::lock_guard lock(out.m);
  EXPECT_EQ(out.errors.size(), 4u);
  for (const auto& [path, e] : out.errors) {
    // The running file and the waiting ones end with the same exception type, so a caller can tell
    // a cancel from a failed transfer.
    EXPECT_THROW(std::rethrow_exception(e), engine::OperationCanceledException);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(path + ".part"));
  }
  EXPECT_FALSE(log.Contains("--- Exception (DownloadAsync), retry"));
  // The three waiting files never reached the server.
  EXPECT_EQ(web.RequestsTo("/api/DownloadResource/GetResourceFromAzure").size(), 1u);
}

TEST_F(DownloadManagerTest, OfflineModeSendsNoRequest) {
  web.AddMedia("e", "Pic2D", "o", "x");
  // The file is on the server and would arrive otherwise, so the error can only come from the
  // mode.
  app::Config::UpdateSettings([](app::PlayerSettings& s) { s.OfflineMode = true; });
  engine::CancellationTokenSource cts;
  DownloadManager manager(2, 30, cts.Token(), false);
  Add(manager, "o");
  ASSERT_TRUE(WaitFor([&] { return out.Settled() == 1; }));
  std::lock_guard lock(out.m);
  ASSERT_EQ(out.errors.size(), 1u);
  EXPECT_EQ(What(out.errors.begin()->second), "You are in offline mode");
  EXPECT_TRUE(web.RequestsTo("/api/DownloadResource/GetResourceFromAzure").empty());
}

TEST_F(DownloadManagerTest, CarriesTheBearerTokenOnlyWhenAuthenticated) {
  web.AddMedia("e", "Pic2D", "a", "x");
  web.AddMedia("e", "Pic2D", "b", "y");
  // Set before either manager exists and shared by both, so the last constructor argument is the
  // one difference between them.
  DownloadManager::SetIdentitySource([] {
    return identity::TokenSource(
        [] { return engine::Task<std::optional<std::string>>::FromResult(std::string("tok-1")); });
  });
  engine::CancellationTokenSource cts;
  DownloadManager authenticated(1, 30, cts.Token(), true);
  DownloadManager anonymous(1, 30, cts.Token(), false);
  Add(authenticated, "a");
  Add(anonymous, "b");
  ASSERT_TRUE(WaitFor([&] { return out.Settled() == 2; }));
  std::map<std::string, std::optional<std::string>> auth;
  // A query ending in "name=a" is stored under "a". Each request is recorded with its header, or
  // with nullopt if it had none.
  for (const auto& r : web.RequestsTo("/api/DownloadResource/GetResourceFromAzure"))
    auth[r.query.substr(r.query.rfind('=') + 1)] = r.Header("Authorization");
  EXPECT_EQ(auth["a"], std::optional<std::string>("Bearer tok-1"));
  EXPECT_EQ(auth["b"], std::nullopt);
}

TEST_F(DownloadManagerTest, ADisposedManagerFailsTheFilesStillWaiting) {
  for (int i = 0; i < 3; ++i) web.AddMedia("e", "Pic2D", "d" + std::to_string(i), FakeWebService::MakeContent(300000, i));
  web.SetMediaPieceDelay(10);
  engine::CancellationTokenSource cts;
  // On the heap so that the test can destroy it in the middle of a download.
  auto manager = std::make_unique<DownloadManager>(1, 30, cts.Token(), false);
  for (int i = 0; i < 3; ++i) Add(*manager, "d" + std::to_string(i));
  // Without this wait the manager could be gone before the first transfer began, and there would
  // be no success to count.
  ASSERT_TRUE(web.WaitForRequests("/api/DownloadResource/GetResourceFromAzure", 1, std::chrono::seconds(5)));
  manager.reset();  // the running transfer keeps what it needs
  ASSERT_TRUE(WaitFor([&] { return out.Settled() == 3; }));
  std::lock_guard lock(out.m);
  // The file already under way is completed; the two behind it get the error. Cancelling differs
  // here, as it ends the running file too.
  EXPECT_EQ(out.successes.size(), 1u);
  ASSERT_EQ(out.errors.size(), 2u);
  for (const auto& [path, e] : out.errors) EXPECT_THROW(std::rethrow_exception(e), content::ObjectDisposedException);
}

TEST(DownloadingProgressText, FormatsPercentageOfAndMegabytes) {
  struct Case {
    std::int64_t bytes, kb;
    const char* text;
  };
  // The first number is in bytes and the second in KB: 1048576 bytes are 1024 KB, and 1024 of 5120
  // is 20.0%, with 5120 KB shown as 5.00MB. A total of zero gives 0.0% and must not be divided by.
  const Case cases[] = {
      {0, 0, "0.0% of 0.00MB"},
      {1048576, 5120, "20.0% of 5.00MB"},
      {256 * 1024, 5120, "5.0% of 5.00MB"},
      {5120 * 1024, 5120, "100.0% of 5.00MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(content::DownloadingProgress::Format(c.bytes, c.kb, "of"), c.text);
}

TEST(DownloadingFileSize, PrefersTheAnnouncedTotal) {
  content::DownloadingFile f;
  f.TotalBytes = 3000;
  f.ExpectedSizeInKBytes = 7;
  // 3000 / 1024 is 2.93 and is cut to 2, not rounded. The 7 is ignored while a total is known.
  EXPECT_EQ(f.GetExpectedSizeInKb(), 2);
  // Zero stands for no announced total, so the expected size is used instead.
  f.TotalBytes = 0;
  EXPECT_EQ(f.GetExpectedSizeInKb(), 7);
}

}  // namespace
