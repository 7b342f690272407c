// One packaged archive (24 pictures of 2 MB and a 40 MB video, little compressible) extracted into
// an empty experiences folder through the whole extraction (entry checks, staging folder, chunked
// copies on the I/O pool resumed on the main thread, the move into place), against Info-ZIP's
// unzip extracting the same archive into an empty folder.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "content/migration/DecompressAssetsFiles.h"
#include "engine/core/Engine.h"
#include "support/FakeWebService.h"

namespace {

namespace fs = std::filesystem;

// The process id gives each run a folder of its own, so two runs at once do not share or delete
// each other's files. main removes the whole folder at the end.
fs::path Root() { return fs::temp_directory_path() / ("morvel-extraction-bench-" + std::to_string(::getpid())); }

// Bytes that deflate barely shrinks, like pictures and video.
std::string Noise(size_t size, unsigned seed) {
  // A fixed seed gives the same bytes on every run, while different seeds (1 to 24 for the
  // pictures, 99 for the video) keep the entries distinct.
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(rng() & 0xff);
  return s;
}

const fs::path& Archive() {
  // Built once, by whichever benchmark asks first, and reused by the other, so both extract the
  // very same file.
  static const fs::path path = [] {
    fs::create_directories(Root());
    fs::path p = Root() / "bench.zip";
    int error = 0;
    zip_t* zip = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // libzip reads these buffers only in zip_close, and the 0 passed to zip_source_buffer_create
    // leaves their ownership here. They must therefore outlive zip_close. The unique_ptr keeps
    // each string at a fixed address while the vector grows.
    std::vector<std::unique_ptr<std::string>> buffers;
    auto add = [&](const std::string& name, std::string bytes) {
      buffers.push_back(std::make_unique<std::string>(std::move(bytes)));
      zip_source_t* source = zip_source_buffer_create(buffers.back()->data(), buffers.back()->size(), 0, nullptr);
      zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    };
    add("bench_en/experienceEssentials.json", "{\"experience\":{\"id\":\"bench\"}}");
    for (int i = 0; i < 24; ++i) add("bench_en/Pic2D/m" + std::to_string(i) + ".png", Noise(2 << 20, i + 1));
    add("bench_en/Video360/v.mp4", Noise(40 << 20, 99));
    zip_close(zip);
    return p;
  }();
  return path;
}

void BM_Extract_Ours(benchmark::State& state) {
  // Fetched before the loop, so that making the archive is not timed.
  const fs::path archive = Archive();
  engine::Engine eng;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path target = Root() / "data" / "Experiences";
    // Clears the parent of the target, so anything the previous iteration left beside Experiences
    // goes too.
    fs::remove_all(Root() / "data");
    fs::create_directories(target);
    state.ResumeTiming();
    auto task = content::DecompressAssetsFiles::ExtractZipFileAsync(archive.string(), target.string());
    // The copies resume on the main thread, so the engine has to be stepped here for the task to
    // get on.
    testing_support::StepUntilReal(eng, [&] { return task.IsCompleted(); }, std::chrono::seconds(120));
    if (!task.IsCompletedSuccessfully()) state.SkipWithError("the extraction failed");
  }
  // 24 x 2 MiB + 40 MiB = 92,274,688 bytes per iteration; the few bytes of JSON are left out.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (24 * (2 << 20) + (40 << 20)));
}

void BM_Extract_Unzip(benchmark::State& state) {
  const fs::path archive = Archive();
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path target = Root() / "unzip";
    fs::remove_all(target);
    fs::create_directories(target);
    // -o overwrites without asking, since a prompt would stall the run.
    const std::string command = "unzip -q -o '" + archive.string() + "' -d '" + target.string() + "'";
    state.ResumeTiming();
    // The time includes starting a shell and the unzip process.
    if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (24 * (2 << 20) + (40 << 20)));
}

// Real time is what counts, because the work runs on pool threads here and in a child process
// below, where the main thread's CPU time would miss it.
BENCHMARK(BM_Extract_Ours)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Extract_Unzip)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::error_code ec;
  fs::remove_all(Root(), ec);
  benchmark::Shutdown();
  return 0;
}
