// Streamed downloads against the fake web service: totals and progress events in the size cases,
// the head writer, and failures that never leave a partial file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <sstream>

#include <unistd.h>

#include "engine/core/MainThread.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequestException.h"
#include "identity/net/HttpClientWithProgress.h"
#include "support/FakeWebService.h"
#include "support/TestEngine.h"

namespace {

namespace fs = std::filesystem;
using identity::HttpClientWithProgress;
using testing_support::FakeWebService;
using Mode = FakeWebService::SizeMode;

// Runs real downloads against the fake web service into a temporary folder and checks the files,
// the progress events and the errors. Content goes to a partial file beside the target, so the
// tests look at both paths: after success the target holds the content, after a failure the older
// target is untouched. Most tests call the blocking StartDownload, one awaits the asynchronous
// form to see which threads it uses. Faults set on the fake service stay in force until they are
// replaced or cleared, so later steps of a test can depend on earlier ones.
struct ProgressEvent {
  std::optional<int64_t> total;
  int64_t count;
  std::optional<double> percentage;
};

// Reads in binary mode so that no byte is translated. A missing file gives an empty string, the
// same as an empty file.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class DownloadTest : public testing_support::TestEngine {
 protected:
  void SetUp() override {
    TestEngine::SetUp();
    dir = fs::temp_directory_path() / ("morvel-download-test-" + std::to_string(::getpid()));
    // A process id can come round again, so anything an earlier run left under the same name is
    // removed first.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    TestEngine::TearDown();
  }
  // Downloads path into target, collecting the events.
  std::vector<ProgressEvent> Download(const std::string& path, const fs::path& target,
                                      engine::CancellationToken ct = {}) {
    HttpClientWithProgress download(client, web.Url(path), target.string());
    // With no head writer the file holds just the body and can be compared with the served content
    // byte for byte.
    download.set_headWriter(nullptr);
    // Short enough to make the stalled body fail quickly; the expected error text below names
    // these 300 ms.
    download.set_readTimeout(std::chrono::milliseconds(300));
    std::vector<ProgressEvent> events;
    std::mutex m;
    // The handler writes to locals by reference. The subscription is declared after them and
    // therefore ends before they do.
    auto sub = download.ProgressChanged().Subscribe([&](std::optional<int64_t> t, int64_t c, std::optional<double> p) {
      std::lock_guard lock(m);
      events.push_back({t, c, p});
    });
    download.StartDownload(ct);
    return events;
  }
  bool NothingLeftBehind(const fs::path& target) {
    fs::path partial = target;
    partial += HttpClientWithProgress::PartialSuffix;
    return !fs::exists(target) && !fs::exists(partial);
  }

  FakeWebService web;
  engine::HttpClient client;
  fs::path dir;
};

TEST_F(DownloadTest, ReportsTotalsAndProgressInEachSizeCase) {
  struct Case {
    const char* name;
    size_t size;
    Mode mode;
    std::optional<std::string> af;
    std::optional<int64_t> expectedTotal;
    // True where the count does not reach a known total: a closing event then repeats the last
    // count. A body that reaches its total gets no such extra event.
    bool repeatsLastCount;
  };
  const Case cases[] = {
      {"content-length", 150000, Mode::ContentLength, std::nullopt, 150000, false},
      {"chunked", 150000, Mode::Chunked, std::nullopt, std::nullopt, true},
      {"no-size", 150000, Mode::None, std::nullopt, std::nullopt, true},
      // The padded size announced for the file wins; the body ends before the count reaches it.
      {"content-length-af", 4000, Mode::ContentLengthAf, "5000", 5000, true},
      {"unreadable-af", 4000, Mode::ContentLengthAf, "5000 bytes", 4000, false},
      {"empty", 0, Mode::ContentLength, std::nullopt, 0, false},  // one event, after the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content = FakeWebService::MakeContent(c.size, static_cast<unsigned>(c.size));
    const std::string path = std::string("/files/") + c.name;
    web.AddFile(path, content, c.mode, c.af);
    const fs::path target = dir / (std::string(c.name) + ".bin");
    auto events = Download(path, target);

    EXPECT_EQ(ReadFile(target), content);
    ASSERT_FALSE(events.empty());
    int64_t previous = 0;
    for (size_t i = 0; i < events.size(); ++i) {
      const auto& e = events[i];
      EXPECT_EQ(e.total, c.expectedTotal);
      // One event may add at most one buffer of bytes. The count may stay equal, which the closing
      // event needs, but it may not fall.
      EXPECT_LE(e.count - previous, static_cast<int64_t>(HttpClientWithProgress::BufferSize));
      EXPECT_GE(e.count, previous);
      previous = e.count;
      // A percentage needs a total above zero. The empty file has a known total of 0 and still
      // reports none, since there is nothing to divide by.
      if (c.expectedTotal && *c.expectedTotal > 0) {
        ASSERT_TRUE(e.percentage);
        EXPECT_DOUBLE_EQ(*e.percentage, HttpClientWithProgress::Percentage(c.expectedTotal, e.count).value());
      } else {
        EXPECT_FALSE(e.percentage);
      }
    }
    EXPECT_EQ(events.back().count, static_cast<int64_t>(c.size));
    // At least two events are needed for a repeat, so the empty file with its single event counts
    // as not repeating.
    const bool repeated = events.size() >= 2 && events[events.size() - 2].count == events.back().count;
    EXPECT_EQ(repeated, c.repeatsLastCount);
    // Only the padded case has this total: 4000 of 5000 bytes is 80 percent, so a complete
    // download can end below 100.
    if (c.expectedTotal && *c.expectedTotal == 5000) {
      EXPECT_DOUBLE_EQ(*events.back().percentage, 80.0);
    }
  }
}

TEST_F(DownloadTest, PercentagesRoundToTwoDecimalsHalvesToEven) {
  // The values are compared exactly, so the result has to be the same double as the written
  // decimal, not merely close to it.
  EXPECT_EQ(HttpClientWithProgress::Percentage(3, 1), 33.33);
  EXPECT_EQ(HttpClientWithProgress::Percentage(3, 2), 66.67);
  EXPECT_EQ(HttpClientWithProgress::Percentage(8, 1), 12.5);
  EXPECT_EQ(HttpClientWithProgress::Percentage(80000, 1), 0.0);  // 0.00125 -> 0.00
  EXPECT_EQ(HttpClientWithProgress::Percentage(16000, 1), 0.01);  // 0.00625 -> 0.01
  EXPECT_EQ(HttpClientWithProgress::Percentage(std::nullopt, 5), std::nullopt);
}

TEST_F(DownloadTest, TheHeadWriterRunsOnTheNewFileBeforeAnyContent) {
  web.AddFile("/files/media.jpg", "CONTENT");
  const fs::path target = dir / "media.jpg";
  HttpClientWithProgress download(client, web.Url("/files/media.jpg"), target.string());
  std::string seenPath;
  download.set_headWriter([&](std::ostream& file, const std::string& localPath) {
    seenPath = localPath;
    file << "[PAD]";
  });
  download.StartDownload();
  // The writer is told the final path, although the download has not yet put the finished file
  // there.
  EXPECT_EQ(seenPath, target.string());
  EXPECT_EQ(ReadFile(target), "[PAD]CONTENT");
}

TEST_F(DownloadTest, FailuresAndCancellationLeaveNoPartialFile) {
  const std::string content = FakeWebService::MakeContent(300000);
  web.AddFile("/files/big", content, Mode::ContentLength);
  web.AddFile("/files/big-chunked", content, Mode::Chunked);
  web.AddFile("/files/stalls", content, Mode::ContentLength);
  // The body stops after 70,000 bytes for 20 seconds, far beyond the 300 ms read timeout, so the
  // timeout is what ends the download.
  web.SetFault("/files/stalls", {.truncateAfter = 70000, .stallAfterMs = 20000});

  // Cancelled after the first block.
  {
    const fs::path target = dir / "cancelled.bin";
    engine::CancellationTokenSource cts;
    HttpClientWithProgress download(client, web.Url("/files/big"), target.string());
    download.set_headWriter(nullptr);
    // Cancelling happens inside the progress handler, so the token is already cancelled when the
    // first event returns. The source is declared before the subscription and outlives it.
    auto sub = download.ProgressChanged().Subscribe([&](auto, int64_t, auto) { cts.Cancel(); });
    EXPECT_THROW(download.StartDownload(cts.Token()), engine::OperationCanceledException);
    EXPECT_TRUE(NothingLeftBehind(target));
  }
  // A file from before stays as it was when the new download fails.
  {
    const fs::path target = dir / "kept.bin";
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the download starts.
    std::ofstream(target) << "old complete file";
    web.SetFault("/files/big", {.truncateAfter = 100000});
    EXPECT_THROW(Download("/files/big", target), engine::HttpRequestException);
    // The old file survives because the target is replaced only once the whole body has arrived.
    EXPECT_EQ(ReadFile(target), "old complete file");
    fs::path partial = target;
    partial += HttpClientWithProgress::PartialSuffix;
    EXPECT_FALSE(fs::exists(partial));
  }
  // Truncated bodies with and without a size, an error status, a stalled body.
  web.SetFault("/files/big-chunked", {.truncateAfter = 100000});
  struct Case {
    const char* path;
    const char* what;
  };
  // The first row relies on the truncation set for the same path in the block above, the second on
  // the one set just before this table.
  const Case cases[] = {
      {"/files/big", "transfer closed"},
      {"/files/big-chunked", "failed"},
      {"/status/500", "500"},
      {"/status/404", "404"},
      {"/files/stalls", "stopped for more than 300 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const fs::path target = dir / "failed.bin";
    size_t events = 0;
    try {
      events = Download(c.path, target).size();
      ADD_FAILURE() << "reported as success after " << events << " events";
    } catch (const std::exception& e) {
      // Any standard exception is accepted here; what tells the failures apart is the text, which
      // has to name the cause.
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
    }
    EXPECT_TRUE(NothingLeftBehind(target));
  }
}

// Where each part ran: the progress events come from the thread that runs the download.
struct Threads {
  std::mutex m;
  // Filled by the progress handler on a pool thread and read by the test, so access goes through
  // the mutex.
  std::set<std::thread::id> download;
  // Stays empty until the coroutine continues after its await, which lets the test tell no
  // resumption from one on the wrong thread.
  std::optional<std::thread::id> resumed;
};

// A named coroutine (not a capturing lambda): records the thread it resumes on after the await.
engine::Task<void> DownloadAndRecord(HttpClientWithProgress download, std::shared_ptr<Threads> threads) {
  // The download and the thread record are parameters taken by value, so they live in the
  // coroutine's own frame while it is suspended.
  auto work = download.StartDownloadAsync();
  co_await work;
  threads->resumed = std::this_thread::get_id();
}

TEST_F(DownloadTest, RunsOnThePoolAndResumesOnTheMainThread) {
  const std::string content = FakeWebService::MakeContent(200000);
  web.AddFile("/files/async", content);
  const fs::path target = dir / "async.bin";
  auto threads = std::make_shared<Threads>();
  HttpClientWithProgress download(client, web.Url("/files/async"), target.string());
  download.set_headWriter(nullptr);
  auto sub = download.ProgressChanged().Subscribe([threads](std::optional<int64_t>, int64_t, std::optional<double>) {
    std::lock_guard lock(threads->m);
    threads->download.insert(std::this_thread::get_id());
  });
  // The coroutine gets a copy of the download, yet the subscription made on the original has to
  // receive the events; the check for one recorded thread would fail otherwise.
  auto task = DownloadAndRecord(download, threads);
  // The coroutine resumes on this very thread, so the test has to keep stepping the engine; a
  // blocking wait here would hold up the resumption it waits for.
  ASSERT_TRUE(testing_support::StepUntilReal(*engine, [&] { return task.IsCompleted(); }));
  task.Result();
  EXPECT_EQ(ReadFile(target), content);
  const auto main = std::this_thread::get_id();
  // Makes sure the thread compared with below really is the engine's main thread.
  ASSERT_TRUE(engine::MainThread::IsMainThread());
  std::lock_guard lock(threads->m);
  ASSERT_EQ(threads->download.size(), 1u) << "one download runs on one pool thread";
  EXPECT_NE(*threads->download.begin(), main) << "the download ran on the calling thread";
  ASSERT_TRUE(threads->resumed.has_value());
  EXPECT_EQ(*threads->resumed, main) << "the task resumed off the main thread";
}

TEST_F(DownloadTest, AResumableTransferAsksOnlyForTheRestOfTheSameFile) {
  const std::string content = FakeWebService::MakeContent(300000, 9);
  web.AddFile("/files/resume", content);
  const fs::path target = dir / "resume.bin";
  fs::path partial = target;
  partial += HttpClientWithProgress::PartialSuffix;
  // Each run creates a new download object, so whatever lets the second run continue the first one
  // does not live in the object.
  auto run = [&] {
    HttpClientWithProgress download(client, web.Url("/files/resume?sig=secret"), target.string());
    download.set_headWriter([](std::ostream& file, const std::string&) { file << "HEAD"; });
    download.set_readTimeout(std::chrono::milliseconds(300));
    download.set_resumable(true);
    download.StartDownload();
  };
  // Cut after 100,000 bytes: what arrived stays for the next attempt.
  web.SetFault("/files/resume", {.truncateAfter = 100000});
  EXPECT_THROW(run(), std::exception);
  ASSERT_TRUE(fs::exists(partial));
  const auto kept = fs::file_size(partial);
  // The head takes 4 bytes, so a larger file proves that some of the body was kept as well.
  EXPECT_GT(kept, 4u);
  web.ClearFaults();
  // Forgets the first attempt's request, so the single one counted below belongs to the second.
  web.ClearRequests();
  run();
  // The head appears once: a continued transfer keeps the one already in the partial file and does
  // not write it again.
  EXPECT_EQ(ReadFile(target), "HEAD" + content);
  EXPECT_FALSE(fs::exists(partial));
  auto requests = web.RequestsTo("/files/resume");
  ASSERT_EQ(requests.size(), 1u);
  // The head is local and unknown to the server, so its 4 bytes are taken off: a partial file of
  // 100,004 bytes would ask for the content from byte 100,000.
  EXPECT_EQ(requests[0].Header("Range"), "bytes=" + std::to_string(kept - 4) + "-");

  // A partial file nobody noted (another run's, another address's) is never continued.
  std::ofstream(partial, std::ios::binary) << std::string(5000, 'x');
  // With the finished file gone, the content checked below can only come from the next run.
  fs::remove(target);
  web.ClearRequests();
  run();
  EXPECT_EQ(ReadFile(target), "HEAD" + content);
  requests = web.RequestsTo("/files/resume");
  ASSERT_EQ(requests.size(), 1u);
  // No range means the whole file was asked for; the 5000 foreign bytes were not taken as a
  // beginning.
  EXPECT_FALSE(requests[0].HasHeader("Range"));
}

TEST_F(DownloadTest, AFailureStatusNamesTheAddressWithoutItsQuery) {
  try {
    Download("/status/404?sig=secret", dir / "x.bin");
    FAIL() << "no error";
  } catch (const engine::HttpRequestException& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("404"), std::string::npos) << what;
    // The address is expected up to its path, so the error can still be traced to a file while the
    // query stays out of the message.
    EXPECT_NE(what.find(web.Url("/status/404")), std::string::npos) << what;
    EXPECT_EQ(what.find("secret"), std::string::npos) << what;
    EXPECT_EQ(e.StatusCode, 404);
  }
}

}  // namespace
