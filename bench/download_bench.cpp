// 200 files of 1 MB from the fake web service over loopback, 4 at a time: our streamed download
// (file per download, 64 KiB blocks, progress events) against curl's command line
// (curl --parallel --parallel-max 4) on the same files in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/net/HttpClient.h"
#include "identity/net/HttpClientWithProgress.h"
#include "support/FakeWebService.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FakeWebService;

constexpr int kFiles = 200;
// 1,048,576 bytes, a binary megabyte, so one iteration moves 209,715,200 bytes.
constexpr size_t kFileSize = 1 << 20;
// Used for both the worker threads here and curl's parallel limit, so that the two sides stay
// comparable.
constexpr int kParallel = 4;

// Created with all its files on the first call and never deleted, so both benchmarks fetch from
// the same running service. Each file gets a different second argument, from 1 to 200.
FakeWebService& Web() {
  static FakeWebService* web = [] {
    auto* w = new FakeWebService;
    for (int i = 0; i < kFiles; ++i)
      w->AddFile("/files/f" + std::to_string(i) + ".bin", FakeWebService::MakeContent(kFileSize, i + 1));
    return w;
  }();
  return *web;
}

fs::path Folder(const char* name) { return fs::temp_directory_path() / (std::string("morvel-download-bench-") + name); }

// Deletes whatever an earlier iteration stored, so each download writes new files instead of
// overwriting old ones.
fs::path FreshFolder(const char* name) {
  fs::path dir = Folder(name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void BM_Downloads(benchmark::State& state) {
  FakeWebService& web = Web();
  engine::HttpClient client;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = FreshFolder("ours");
    state.ResumeTiming();
    // The workers share this counter, and next++ hands each index to exactly one of them. After
    // file 199 each of the four draws one number too many and stops, leaving the counter at 204.
    std::atomic<int> next{0};
    std::atomic<int64_t> reported{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    // Starting and joining the threads is part of the measured time, just as starting the process
    // is for curl. The lambda captures by reference, so all workers must be joined before these
    // locals go out of scope.
    for (int w = 0; w < kParallel; ++w)
      workers.emplace_back([&] {
        for (int i = next++; i < kFiles; i = next++) {
          const std::string name = "f" + std::to_string(i) + ".bin";
          identity::HttpClientWithProgress download(client, web.Url("/files/" + name), (dir / name).string());
          download.set_headWriter(nullptr);  // padding is the storage's business, not the transfer's
          // The handlers of all workers store into the same atomic, so its final value is just the
          // last count written, not a total.
          auto sub = download.ProgressChanged().Subscribe(
              [&](std::optional<int64_t>, int64_t count, std::optional<double>) { reported = count; });
          // An exception leaving a thread's function would terminate the process, so it is counted
          // here and reported after the join.
          try {
            download.StartDownload();
          } catch (...) {
            ++failures;
          }
        }
      });
    for (auto& t : workers) t.join();
    if (failures) state.SkipWithError("a download failed");
    benchmark::DoNotOptimize(reported.load());
  }
  fs::remove_all(Folder("ours"));
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileSize));
}

void BM_CurlCommandLine(benchmark::State& state) {
  FakeWebService& web = Web();
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path dir = FreshFolder("curl");
    const fs::path config = dir / "urls.cfg";
    {
      // The block closes the stream, which flushes the list to disk before curl reads it.
      std::ofstream cfg(config);
      for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i) + ".bin";
        cfg << "url = \"" << web.Url("/files/" + name) << "\"\noutput = \"" << (dir / name).string() << "\"\n";
      }
    }
    // With --fail an HTTP error becomes an error of curl instead of a stored error page. Error
    // messages go to a file in the download folder.
    const std::string command = "curl --silent --show-error --fail --parallel --parallel-max " +
                                std::to_string(kParallel) + " --config '" + config.string() + "' 2>'" +
                                (dir / "curl.err").string() + "'";
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
  }
  fs::remove_all(Folder("curl"));
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileSize));
}

}  // namespace

// Real time is used because the work happens on other threads or in a child process, which the
// main thread's CPU time would miss.
BENCHMARK(BM_Downloads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_MAIN();
