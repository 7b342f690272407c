// The player's costs: one frame of a world with 200 live tags (headless, CPU time), and the
// launch of a stored 20-world experience up to its first world entered, with the libjpeg-turbo
// decode of its 4096 x 2048 sky picture measured in the same run. After the run the launch /
// decode ratio is printed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

#include "content/storage/MediaHelper.h"
#include "content/storage/StorageHelper.h"
#include "devices/DeviceSettings.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/image/ImageCodec.h"
#include "SkyPicture.h"
#include "model/DocumentJson.h"
#include "player/ExperienceScript.h"

namespace {

namespace fs = std::filesystem;
constexpr float kDt = 1.0f / 60.0f;

const std::vector<uint8_t>& SkyJpeg() {
  // Made on the first call and then shared, so the file stored for the launch and the bytes
  // decoded alone are the same picture.
  static const std::vector<uint8_t> jpeg = bench_support::MakeSkyJpeg(4096, 2048, 7);
  return jpeg;
}

// worlds worlds in a chain of doors, tagsPerWorld Info bubbles each; Pic360 worlds share one sky.
std::string Document(int worlds, int tagsPerWorld, bool pic360) {
  std::string w = "[";
  for (int i = 0; i < worlds; ++i) {
    std::string topics = "[";
    for (int t = 0; t < tagsPerWorld; ++t) {
      // Lays the bubbles out in rows of 20, with x from -10 to 9 and y as the row: t = 0 gives
      // "-10,0,5" and t = 25 gives "-5,1,5". The trailing comma is always valid JSON, because the
      // door follows as the last topic.
      topics += R"({"Id":"w)" + std::to_string(i) + "t" + std::to_string(t) + R"(","Type":"Info","HasBubble":true,"Position":")" +
                std::to_string(t % 20 - 10) + "," + std::to_string(t / 20) + ",5\"},";
    }
    // The last world's door leads back to the first: with 20 worlds, door19 goes to w0. With a
    // single world the door leads to that same world.
    topics += R"({"Id":"door)" + std::to_string(i) + R"(","Type":"Door","HasBubble":true,"ToDestination":{"Type":"Scene","Scene":"w)" +
              std::to_string((i + 1) % worlds) + R"("}}])";
    // The Pic360 text closes the Type value and opens a Media property inside the same quotes,
    // giving "Type":"Pic360","Media":"sky". A Void world gets its Type alone.
    w += R"({"Id":"w)" + std::to_string(i) + R"(","Type":")" + (pic360 ? "Pic360\",\"Media\":\"sky" : "Void") +
         R"(","Topics":)" + topics + "}" + (i + 1 < worlds ? "," : "");
  }
  w += "]";
  return R"({"experience":{"id":"exp-bench","Worlds":)" + w +
         R"(},"resourceManifest":{"resources":{"Pic360":[{"type":"Pic360","Name":"sky","SizeInBytes":0,"Hash":null,"DurationInMs":0}]}}})";
}

// Stands in for a real download: it hands over a document built beforehand and touches neither
// network nor disk, so the frame benchmark depends on neither. The status goes from Queued to
// Completed when DownloadExperienceAsync runs, and the error stays empty.
class FixedDownloader : public content::IExperienceDownloader {
 public:
  explicit FixedDownloader(std::shared_ptr<model::ExperienceEssentials> d) : doc_(std::move(d)) {}
  engine::Task<void> DownloadExperienceAsync() override {
    status_ = content::ExperienceDownloadStatus::Completed;
    co_return;
  }
  content::ExperienceDownloadStatus Status() override { return status_; }
  std::shared_ptr<model::ExperienceEssentials> DownloadedExperienceMetadata() const override { return doc_; }
  const std::optional<std::map<std::string, std::string>>& MediaLocalPaths() const override { return paths_; }
  const std::optional<identity::Error>& Error() const override { return error_; }
  bool IsFileDownloaded(const std::string&) override { return false; }
  content::DownloadingProgress& DownloadingProgress() override { return progress_; }

 private:
  std::shared_ptr<model::ExperienceEssentials> doc_;
  // Holds an empty map rather than no value, so a caller sees that paths are present but finds
  // none for any medium.
  std::optional<std::map<std::string, std::string>> paths_ = std::map<std::string, std::string>{};
  std::optional<identity::Error> error_;
  content::DownloadingProgress progress_;
  content::ExperienceDownloadStatus status_ = content::ExperienceDownloadStatus::Queued;
};

// Both benchmarks create their Engine before calling this. The caller still has to set the
// experience id, and the language or downloader it needs, before stepping.
player::ExperienceScript* NewPlayer() {
  auto* o = engine::SceneObject::Create("Experience");
  auto* p = o->AddComponent<player::ExperienceScript>();
  p->IsPlayingState = [] { return true; };
  return p;
}

void BM_FrameWith200LiveTags(benchmark::State& state) {
  engine::Engine eng;
  // One Void world, so no sky picture takes part in the frame cost.
  auto doc = std::make_shared<model::ExperienceEssentials>(
      engine::json::Read<model::ExperienceEssentials>(Document(1, 200, false)));
  auto* p = NewPlayer();
  // The lambda holds the document by shared_ptr and ignores its arguments, so every downloader it
  // makes serves the same document.
  p->DownloaderFactory = [doc](const std::string&, const std::string&, auto) {
    return std::make_unique<FixedDownloader>(doc);
  };
  p->CurrentExperienceId = "exp-bench";
  eng.StepUntil([&] { return p->IsRunning(); }, 1000, kDt);
  for (int i = 0; i < 10; ++i) eng.Step(kDt);  // every tag has appeared
  // 200 Info bubbles plus the one door make 201. Any other count would mean the frame time is for
  // a different load.
  if (p->TopicScripts.size() != 201) state.SkipWithError("the tags did not all start");
  for (auto _ : state) eng.Step(kDt);
}
// Counts the CPU time of all the process's threads, so work a frame hands to the pool is included
// as well as the main thread's.
BENCHMARK(BM_FrameWith200LiveTags)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

fs::path DataFolder() {
  // The folder is set up on the first call only. The variable is set before StorageHelper is
  // reset, so that nothing it kept from before still points elsewhere.
  static fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("morvel-player-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    ::setenv("XDG_DATA_HOME", d.c_str(), 1);
    content::StorageHelper::ResetForTests();
    return d;
  }();
  return dir;
}

void StoreExperience(engine::Engine& eng) {
  auto doc = std::make_shared<model::ExperienceEssentials>(
      engine::json::Read<model::ExperienceEssentials>(Document(20, 5, true)));
  // Stepping the engine lets the write's continuations run on this thread, and the short sleep
  // leaves the pool time to work between frames.
  auto write = content::StorageHelper::WriteExperienceDataAsync("exp-bench", "en", doc);
  while (!write.IsCompleted()) {
    eng.Step(kDt);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // All 20 worlds name the same sky, so one file serves them all. ofstream creates no folders, so
  // the picture's folder must exist by now.
  std::string sky = content::MediaHelper::GetLocalPath("exp-bench", "en", model::ResourceType::Pic360, "sky", false);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // first launch reads it.
  std::ofstream(sky, std::ios::binary).write(reinterpret_cast<const char*>(SkyJpeg().data()),
                                              static_cast<std::streamsize>(SkyJpeg().size()));
}

void BM_LaunchStored20Worlds(benchmark::State& state) {
  // Must come before StoreExperience, which would otherwise write to the user's own data folder.
  DataFolder();
  engine::Engine eng;
  StoreExperience(eng);
  for (auto _ : state) {
    // No DownloaderFactory is set here, unlike in the frame benchmark, so the player takes its own
    // path to the stored document.
    auto* p = NewPlayer();
    p->CurrentExperienceId = "exp-bench";
    p->language = "en";
    // An error ends the wait as well, since a failed launch would never reach IsRunning. The loop
    // yields instead of sleeping, so the launch time is not rounded up to a frame's pace.
    while (!p->IsRunning() && !p->LastError) {
      eng.Step(kDt);  // the document is read and the sky decoded on the I/O pool meanwhile
      std::this_thread::yield();
    }
    if (p->LastError) state.SkipWithError(p->LastError->c_str());
    // The player is reset, destroyed and stepped away untimed. The engine is shared by all
    // iterations, so each launch has to start without the previous player.
    state.PauseTiming();
    p->Reset(false);
    engine::Destroy(p->sceneObject());
    eng.Step(kDt);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LaunchStored20Worlds)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Decodes from memory on the calling thread, with no file read, as the base of the ratio printed
// at the end.
void BM_DecodeSky4096x2048(benchmark::State& state) {
  const auto& jpeg = SkyJpeg();
  for (auto _ : state) {
    auto img = engine::ImageCodec::DecodeJpeg(jpeg.data(), jpeg.size(), "sky.jpg");
    benchmark::DoNotOptimize(img.pixels.data());
  }
}
BENCHMARK(BM_DecodeSky4096x2048)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the usual console lines and keeps each benchmark's real time for main to compare.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // function_name is the bare name, without suffixes such as the minimum time, so main can find
    // the entries by the plain function names. Failed runs are left out, which keeps them from
    // entering the ratio.
    for (const auto& r : runs)
      if (!r.error_occurred && r.iterations > 0) times[r.run_name.function_name] = r.GetAdjustedRealTime();
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The launch reads the device profile, as the program's start installs it.
  devices::DeviceSettings::InstallAsDeviceProfile();
  // Makes the picture now, so that its cost falls in no benchmark's time.
  SkyJpeg();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto launch = reporter.times.find("BM_LaunchStored20Worlds");
  auto decode = reporter.times.find("BM_DecodeSky4096x2048");
  // Both times are needed, so a filter that leaves out either benchmark prints no ratio. Both are
  // reported in milliseconds, so their quotient has no unit: 90 ms against 60 ms would print 1.50.
  if (launch != reporter.times.end() && decode != reporter.times.end())
    std::printf("launch / sky decode: %.2f (goal <= 1.5)\n", launch->second / decode->second);
  std::error_code ec;
  // If the launch benchmark was filtered out, this call creates the folder and removes it at once.
  // The error code overload keeps a failed removal from throwing.
  fs::remove_all(DataFolder(), ec);
  benchmark::Shutdown();
  return 0;
}
