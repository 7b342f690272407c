// One experience of 300 media files (300 MB in all) over loopback through the whole downloader
// (document, presence checks, addresses, two managers, padding head writer, size and checksum
// checks, settling on the main thread), against curl's command line (curl --parallel) fetching
// the same files with the same parallel limit, in the same run; and one experience of a single
// 200 MB video against curl writing it to a new file. Prints the throughput ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include <unistd.h>

#include "common/Config.h"
#include "content/db/Databases.h"
#include "content/download/ExperienceDownloader.h"
#include "content/storage/StorageHelper.h"
#include "devices/DeviceSettings.h"
#include "engine/core/Engine.h"
#include "support/FakeWebService.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FakeWebService;

constexpr int kFiles = 300;
// A decimal megabyte, so 300 files come to exactly 300,000,000 bytes.
constexpr size_t kFileSize = 1000 * 1000;
constexpr const char* kId = "bench-exp";
constexpr const char* kLargeId = "bench-large";
constexpr size_t kLargeSize = 200 * 1000 * 1000;

// Zero means that the benchmark did not finish an iteration; main then prints no ratio for it.
double g_ours = 0, g_curl = 0;  // median seconds of one whole download
double g_largeOurs = 0, g_largeCurl = 0;

fs::path Root() { return fs::temp_directory_path() / ("morvel-experience-bench-" + std::to_string(::getpid())); }

// Each medium appears twice under the same name: tag t5 uses "m5", and the manifest lists "m5"
// with its size. Since a tag uses every one of them, a download limited to used media still covers
// all 300.
std::string DocumentJson() {
  std::string tags, pics;
  for (int i = 0; i < kFiles; ++i) {
    const std::string n = "m" + std::to_string(i);
    // The comma goes before each entry except the first, which keeps both lists valid JSON.
    if (i) {
      tags += ",";
      pics += ",";
    }
    tags += R"({"Id":"t)" + std::to_string(i) + R"(","Type":"Image2D","Media":")" + n + "\"}";
    pics += R"({"Name":")" + n + R"(","SizeInBytes":)" + std::to_string(kFileSize) + R"(,"Hash":"h","DurationInMs":0})";
  }
  return R"({"experience":{"id":")" + std::string(kId) +
         R"(","GroupName":"ws","ChangedDate":"2024-01-01T00:00:00Z","Worlds":[{"Id":"w","Type":"Void","Topics":[)" + tags +
         R"(]}]},"resourceManifest":{"resources":{"Pic2D":[)" + pics + "]}}}";
}

// One Pic360 world whose sky is a 200 MB video of 360 degrees.
std::string LargeDocumentJson() {
  // The manifest size comes from the same constant as the content that World serves, so the size
  // check can succeed.
  return R"({"experience":{"id":")" + std::string(kLargeId) +
         R"(","GroupName":"ws","ChangedDate":"2024-01-01T00:00:00Z","Worlds":[{"Id":"w","Type":"Video360","Media":"big"}]},)"
         R"("resourceManifest":{"resources":{"Video360":[{"Name":"big","SizeInBytes":)" + std::to_string(kLargeSize) +
         R"(,"Hash":"h","DurationInMs":0}]}}})";
}

struct World {
  FakeWebService web;
  std::unique_ptr<engine::Engine> engine;
  std::shared_ptr<content::Databases> db;
  // The steps depend on each other: the data folder is redirected before the storage helper is
  // used, the service has its files before its address goes into the settings, and the settings
  // are in place before the engine and the databases are made.
  World() {
    fs::remove_all(Root());
    fs::create_directories(Root());
    ::setenv("XDG_DATA_HOME", Root().c_str(), 1);
    // Called right after the environment variable changes, so that the storage paths used below
    // follow the new folder.
    content::StorageHelper::ResetForTests();
    web.AddExperienceDocument(kId, "", DocumentJson());
    for (int i = 0; i < kFiles; ++i)
      web.AddMedia(kId, "Pic2D", "m" + std::to_string(i), FakeWebService::MakeContent(kFileSize, i + 1));
    web.AddExperienceDocument(kLargeId, "", LargeDocumentJson());
    web.AddMedia(kLargeId, "Video360", "big", FakeWebService::MakeContent(kLargeSize, 7));
    // Only the first endpoint is real. The .invalid top-level domain is reserved and does not
    // resolve, so the others cannot reach a live host.
    app::PlayerSettings::SetEndpoints({web.base(), "https://dev.invalid", "https://shadow.invalid", "https://local.invalid"});
    auto s = app::PlayerSettings::Defaults();
    s.set_Host(web.base());
    s.set_EnableLogging(false);
    app::Config::set_settings(s);
    engine = std::make_unique<engine::Engine>();
    // The downloader reads the device profile; at start-up the shell prepares it first.
    devices::DeviceSettings::Prepare();
    const fs::path images = fs::path(MORVEL_SOURCE_DIR) / "resources" / "db";
    fs::create_directories(content::StorageHelper::Root());
    db = std::make_shared<content::Databases>(images / "TelemetryDb.sqlite3", images / "ExperienceDb.sqlite3",
                                              content::StorageHelper::Root());
    db->InitializeSQLite();
    content::ExperienceDownloaderHelper::SetAvailableSpaceSource([] { return std::int64_t{0}; });
  }
};

// Built on first use and never deleted. The run functions call it before they start their clocks,
// so generating the content is not part of any measured time.
World& TheWorld() {
  static World* w = new World;
  return *w;
}

// Reads the device settings, so TheWorld must have been built first; the callers here see to that.
int Parallel() { return app::Config::DeviceSettings().ParallelDownloadFiles(); }

using Clock = std::chrono::steady_clock;

// One whole download from an empty experience folder; seconds, or a negative value on failure.
double RunDownloader(const char* id = kId, int files = kFiles, size_t fileSize = kFileSize) {
  World& w = TheWorld();
  // Media from an earlier run would be found by the presence checks and not fetched again, so the
  // folder is emptied before the clock starts.
  fs::remove_all(content::StorageHelper::ExperiencesDirectory());
  fs::create_directories(content::StorageHelper::ExperiencesDirectory());
  const auto start = Clock::now();
  content::ExperienceDownloader d(content::ExperienceMetadataDownloadStrategy::ForceUpdate,
                                  content::ExperienceMediaDownloadStrategy::UsedMedia, id, "", nullptr);
  auto t = d.DownloadExperienceAsync();
  // Part of the downloader's work settles on the main thread, which here is this loop: without the
  // steps the download would not finish. The short sleep keeps the loop from taking a whole core
  // from the transfers, at the price of noticing the end a fraction of a millisecond late.
  while (!d.IsFinished()) {
    w.engine->Step(1.0f / 60);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // Taken before the check below, so walking the folder does not count as download time.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Every file fetched and stored, or the figure means nothing.
  size_t stored = 0;
  // Files may be larger than the medium because of padding, hence at least and not equal. Smaller
  // files, such as the document of some tens of kilobytes, are not counted.
  for (const auto& e : fs::recursive_directory_iterator(content::StorageHelper::ExperiencesDirectory()))
    if (e.is_regular_file() && e.file_size() >= fileSize) ++stored;
  // One missing medium is enough to reject the run: 299 stored files of 300 give -1.
  if (stored != static_cast<size_t>(files)) return -1;
  return d.Status() == content::ExperienceDownloadStatus::Completed ? seconds : -1;
}

// curl fetching the same 300 addresses with the same parallel limit.
double RunCurl() {
  World& w = TheWorld();
  const fs::path dir = Root() / "curl";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path config = dir / "urls.cfg";
  {
    // Closing the stream at the end of this block puts the whole list on disk before curl starts.
    std::ofstream cfg(config);
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "m" + std::to_string(i);
      cfg << "url = \"" << w.web.Url("/api/DownloadResource/GetResourceFromAzure?experienceId=" + std::string(kId) +
                                     "&type=Pic2D&element=Main&name=" + name)
          << "\"\noutput = \"" << (dir / name).string() << "\"\n";
    }
  }
  const std::string command = "curl --silent --show-error --fail --parallel --parallel-max " + std::to_string(Parallel()) +
                              " --config '" + config.string() + "' 2>'" + (dir / "curl.err").string() + "'";
  // The figure includes starting the shell and curl itself, while writing the list stays outside
  // it.
  const auto start = Clock::now();
  const int rc = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return rc == 0 ? seconds : -1;
}

// curl writing the one large medium to a new file.
double RunCurlLarge() {
  World& w = TheWorld();
  const fs::path dir = Root() / "curl-large";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string url = w.web.Url("/api/DownloadResource/GetResourceFromAzure?experienceId=" + std::string(kLargeId) +
                                    "&type=Video360&element=Main&name=big");
  const std::string command = "curl --silent --show-error --fail -o '" + (dir / "big").string() + "' '" + url + "' 2>'" +
                              (dir / "curl.err").string() + "'";
  const auto start = Clock::now();
  const int rc = std::system(command.c_str());
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The copy is deleted after the clock has stopped, so 200 MB do not stay on disk while the
  // downloader takes its turn.
  fs::remove_all(dir);
  return rc == 0 ? seconds : -1;
}

// Takes a copy, so sorting leaves the caller's list alone. The list must not be empty. Five values
// give index 2, the true middle; an even count would give the upper of the two middle ones.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The same pairing for one 200 MB medium (the video manager, one transfer).
void BM_LargeMediumAgainstCurl(benchmark::State& state) {
  std::vector<double> ours, curl;
  for (auto _ : state) {
    const double c = RunCurlLarge();
    const double o = RunDownloader(kLargeId, 1, kLargeSize);
    // A failure on either side ends the benchmark before anything is stored, so the two lists
    // always hold the same number of runs.
    if (c < 0 || o < 0) {
      state.SkipWithError(c < 0 ? "curl failed" : "the download failed");
      break;
    }
    curl.push_back(c);
    ours.push_back(o);
    // Only the downloader's seconds become the benchmark's time; curl's show up in the counters
    // alone.
    state.SetIterationTime(o);
  }
  // Empty when the first iteration failed. After a later failure the medians still cover the pairs
  // that were completed.
  if (ours.empty()) return;
  g_largeOurs = Median(ours);
  g_largeCurl = Median(curl);
  state.counters["ours_MBps"] = static_cast<double>(kLargeSize) / g_largeOurs / 1e6;
  state.counters["curl_MBps"] = static_cast<double>(kLargeSize) / g_largeCurl / 1e6;
  // Both move the same bytes, so curl's time over ours equals our throughput over curl's: 2.0 s
  // against 2.5 s gives 0.80, meaning the downloader is slower.
  state.counters["ratio"] = g_largeCurl / g_largeOurs;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kLargeSize));
}

// Each iteration runs curl, then the downloader, so both see the same machine load; the
// counters hold the medians of each.
void BM_PairedAgainstCurl(benchmark::State& state) {
  std::vector<double> ours, curl;
  for (auto _ : state) {
    const double c = RunCurl();
    const double o = RunDownloader();
    if (c < 0 || o < 0) {
      state.SkipWithError(c < 0 ? "curl failed" : "the download failed");
      break;
    }
    curl.push_back(c);
    ours.push_back(o);
    state.SetIterationTime(o);
  }
  if (ours.empty()) return;
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  g_ours = median(ours);
  g_curl = median(curl);
  const double bytes = static_cast<double>(kFiles) * static_cast<double>(kFileSize);
  // Bytes per second scaled to decimal megabytes: 300,000,000 bytes in 2 s give 150.
  state.counters["ours_MBps"] = bytes / g_ours / 1e6;
  state.counters["curl_MBps"] = bytes / g_curl / 1e6;
  state.counters["ratio"] = g_curl / g_ours;
  state.counters["parallel"] = Parallel();
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileSize));
}

}  // namespace

// UseManualTime makes the library use the value passed to SetIterationTime; otherwise curl's run
// and the setup would be counted too. The odd iteration count gives the median a true middle
// value.
BENCHMARK(BM_PairedAgainstCurl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_LargeMediumAgainstCurl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Stays silent when a filter left the benchmark out or no iteration succeeded, which also avoids
  // dividing by zero.
  if (g_ours > 0 && g_curl > 0)
    std::cout << "throughput ratio downloader / curl --parallel (medians): " << (g_curl / g_ours) << " (goal >= 0.95)\n";
  if (g_largeOurs > 0 && g_largeCurl > 0)
    std::cout << "throughput ratio downloader / curl, one 200 MB medium (medians): " << (g_largeCurl / g_largeOurs)
              << " (goal >= 0.95)\n";
  std::error_code ec;
  // The error_code overload reports a failed deletion in ec instead of throwing, so cleaning up
  // cannot turn a finished run into a crash.
  fs::remove_all(Root(), ec);
  benchmark::Shutdown();
  return 0;
}
