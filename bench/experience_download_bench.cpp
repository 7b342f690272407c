// One experience of 300 media files (300 MB in all) over loopback through the whole downloader
// (document, presence checks, addresses, two managers, padding head writer, size checks,
// settling on the main thread), against curl's command line (curl --parallel) fetching the
// same files with the same parallel limit, in the same run. Prints the throughput ratio.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/Config.h"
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
constexpr size_t kFileSize = 1000 * 1000;
constexpr const char* kId = "bench-exp";

double g_ours = 0, g_curl = 0;  // seconds per iteration

fs::path Root() { return fs::temp_directory_path() / ("morvel-experience-bench-" + std::to_string(::getpid())); }

std::string DocumentJson() {
  std::string tags, pics;
  for (int i = 0; i < kFiles; ++i) {
    const std::string n = "m" + std::to_string(i);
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

struct World {
  FakeWebService web;
  std::unique_ptr<engine::Engine> engine;
  std::shared_ptr<content::Databases> db;
  World() {
    fs::remove_all(Root());
    fs::create_directories(Root());
    ::setenv("XDG_DATA_HOME", Root().c_str(), 1);
    content::StorageHelper::ResetForTests();
    web.AddExperienceDocument(kId, "", DocumentJson());
    for (int i = 0; i < kFiles; ++i)
      web.AddMedia(kId, "Pic2D", "m" + std::to_string(i), FakeWebService::MakeContent(kFileSize, i + 1));
    app::PlayerSettings::SetEndpoints({web.base(), "https://dev.invalid", "https://shadow.invalid", "https://local.invalid"});
    auto s = app::PlayerSettings::Defaults();
    s.set_Host(web.base());
    s.set_EnableLogging(false);
    app::Config::set_settings(s);
    engine = std::make_unique<engine::Engine>();
    const fs::path images = fs::path(MORVEL_SOURCE_DIR) / "resources" / "db";
    fs::create_directories(content::StorageHelper::Root());
    db = std::make_shared<content::Databases>(images / "TelemetryDb.sqlite3", images / "ExperienceDb.sqlite3",
                                              content::StorageHelper::Root());
    db->InitializeSQLite();
    content::ExperienceDownloaderHelper::SetAvailableSpaceSource([] { return std::int64_t{0}; });
  }
};

World& TheWorld() {
  static World* w = new World;
  return *w;
}

int Parallel() { return app::Config::DeviceSettings().ParallelDownloadFiles(); }

void BM_ExperienceDownloader(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(content::StorageHelper::ExperiencesDirectory());
    fs::create_directories(content::StorageHelper::ExperiencesDirectory());
    state.ResumeTiming();
    content::ExperienceDownloader d(content::ExperienceMetadataDownloadStrategy::ForceUpdate,
                                    content::ExperienceMediaDownloadStrategy::UsedMedia, kId, "", nullptr);
    auto t = d.DownloadExperienceAsync();
    while (!d.IsFinished()) {
      w.engine->Step(1.0f / 60);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (d.Status() != content::ExperienceDownloadStatus::Completed) state.SkipWithError("the download failed");
  }
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileSize));
  state.counters["parallel"] = Parallel();
}

void BM_CurlParallel(benchmark::State& state) {
  World& w = TheWorld();
  const fs::path dir = Root() / "curl";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path config = dir / "urls.cfg";
    {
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
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileSize));
  state.counters["parallel"] = Parallel();
}

// Keeps the mean wall time of each benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
      const double seconds = r.real_accumulated_time / static_cast<double>(r.iterations);
      if (r.benchmark_name().find("BM_ExperienceDownloader") == 0) g_ours = seconds;
      if (r.benchmark_name().find("BM_CurlParallel") == 0) g_curl = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

// Interleaved so both see the same machine load.
BENCHMARK(BM_CurlParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExperienceDownloader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_ours > 0 && g_curl > 0)
    std::cout << "throughput ratio downloader / curl --parallel: " << (g_curl / g_ours) << " (goal >= 0.95)\n";
  std::error_code ec;
  fs::remove_all(Root(), ec);
  benchmark::Shutdown();
  return 0;
}
