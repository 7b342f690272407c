// The editor's media tab with 300 media and their thumbnails from the fake web service: every
// frame from the first card to the last thumbnail shown, headless. The worst frame against the
// median frame tells whether building the list or loading the pictures ever blocks a frame.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/Config.h"
#include "common/PlayerSettings.h"
#include "content/db/Databases.h"
#include "content/db/Queries.h"
#include "content/storage/ObfuscationHelper.h"
#include "content/storage/StorageHelper.h"
#include "devices/DeviceSettings.h"
#include "editor/panel/MediaCard.h"
#include "editor/panel/MediasTabScript.h"
#include "editor/panel/ThumbnailManager.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/image/ImageCodec.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CardList.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/RectTransform.h"
#include "model/DocumentJson.h"
#include "model/ExperienceEssentials.h"
#include "player/ExperienceScript.h"
#include "support/FakeWebService.h"

namespace {

constexpr int kMedia = 300;

std::string Thumbnail(int i) {
  engine::ImageData image(128, 72);
  for (size_t p = 0; p < image.pixels.size(); p += 4) {
    image.pixels[p] = static_cast<uint8_t>(i);
    image.pixels[p + 1] = static_cast<uint8_t>(p / 4 % 251);
    image.pixels[p + 3] = 255;
  }
  auto bytes = engine::ImageCodec::EncodeJpeg(image, 85);
  return std::string(bytes.begin(), bytes.end());
}

std::shared_ptr<model::ExperienceEssentials> Document() {
  std::string resources;
  for (int i = 0; i < kMedia; ++i)
    resources += std::string(i ? "," : "") + R"({"type":"Pic2D","Name":"m)" + std::to_string(i) + R"(","SizeInBytes":10,"Hash":null,"DurationInMs":0,"SubType":"Jpg"})";
  const std::string text = R"({"experience":{"id":"bench","Worlds":[]},"resourceManifest":{"resources":{"Pic2D":[)" +
                           resources + "]}}}";
  return std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(text));
}

void BM_MediaTab300(benchmark::State& state) {
  char pattern[] = "/tmp/morvel-media-tab-bench-XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
  testing_support::FakeWebService web;
  for (int i = 0; i < kMedia; ++i) {
    web.AddMedia("bench", "Pic2D", "m" + std::to_string(i), "x");
    web.AddThumbnail("bench", "m" + std::to_string(i), Thumbnail(i));
  }
  app::PlayerSettings::SetEndpoints({web.base(), "https://dev.invalid", "https://shadow.invalid", "https://local.invalid"});
  auto settings = app::PlayerSettings::Defaults();
  settings.set_Host(web.base());
  app::Config::set_settings(settings);
  devices::DeviceSettings::Prepare();
  content::StorageHelper::ResetForTests();
  content::ObfuscationHelper::ResetForTests();
  content::Databases::Reset();
  content::Queries::Shared().ResetForTests();
  const std::filesystem::path images = std::filesystem::path(MORVEL_SOURCE_DIR) / "resources" / "db";
  std::filesystem::create_directories(content::StorageHelper::Root());
  auto databases = std::make_shared<content::Databases>(images / "TelemetryDb.sqlite3", images / "ExperienceDb.sqlite3",
                                                        content::StorageHelper::Root());
  databases->InitializeSQLite();

  // Wall time per frame, and the main thread's own CPU time per frame: on a shared machine a
  // frame's wall time also holds the time other programs had the core.
  // Every pass's frames together: the worst frame is set against the median of the same frames.
  std::vector<double> times, cpu;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(content::StorageHelper::Root() + "/Experiences/bench");
    auto engine = std::make_unique<engine::Engine>();
    auto* experience = engine::SceneObject::Create("Experience")->AddComponent<player::ExperienceScript>();
    experience->set_CurrentExperienceData(Document());
    app::Config::experienceScript = experience;
    engine::SceneObject* canvasObject = engine::SceneObject::Create("Canvas");
    canvasObject->AddComponent<engine::RectTransform>()->set_sizeDelta({1000, 600});
    canvasObject->AddComponent<engine::Canvas>();
    canvasObject->AddComponent<engine::GraphicRaycaster>();
    auto* tab = engine::SceneObject::Create("MediaTab", &canvasObject->transform())->AddComponent<editor::MediasTabScript>();
    tab->CardListManager = engine::CardListManager::Create(&tab->transform(), "CardList", {180, 180});
    auto manager = std::make_shared<editor::ThumbnailManager>();
    manager->currentExperienceId = [] { return std::optional<std::string>("bench"); };
    manager->isOnline = [] { return true; };
    tab->Initialize(manager);
    state.ResumeTiming();

    tab->UpdateMediaList(model::ResourceType::Pic2D, nullptr);
    auto loaded = [&] {
      if (tab->IsBuilding()) return false;
      for (int i = 0; i < kMedia; ++i) {
        editor::MediaCard* card = tab->CardOf("m" + std::to_string(i));
        if (!card || card->ThumbnailDownloadState != editor::MediaCard::ThumbnailState::Loaded) return false;
      }
      return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!loaded() && std::chrono::steady_clock::now() < deadline) {
      const auto start = std::chrono::steady_clock::now();
      timespec c0{}, c1{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
      engine->Step(1.0f / 60);
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
      cpu.push_back((c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) / 1e6);
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      // The pace of a headset frame, so downloads land between frames as they would.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    state.PauseTiming();
    if (!loaded()) state.SkipWithError("the thumbnails did not all arrive");
    app::Config::experienceScript = nullptr;
    manager.reset();
    engine.reset();
    state.ResumeTiming();
  }
  std::sort(times.begin(), times.end());
  std::sort(cpu.begin(), cpu.end());
  const auto median = [](const std::vector<double>& v) { return v.empty() ? 0.0 : v[v.size() / 2]; };
  const auto worst = [](const std::vector<double>& v) { return v.empty() ? 0.0 : v.back(); };
  const double worstMs = worst(times), medianMs = median(times), worstCpuMs = worst(cpu), medianCpuMs = median(cpu);
  const int frames = static_cast<int>(times.size() / std::max<std::int64_t>(1, state.iterations()));
  state.counters["worst_frame_ms"] = worstMs;
  state.counters["median_frame_ms"] = medianMs;
  state.counters["worst_cpu_frame_ms"] = worstCpuMs;
  state.counters["median_cpu_frame_ms"] = medianCpuMs;
  state.counters["frames"] = frames;
  databases.reset();
  content::Databases::Reset();
  app::Config::Reset();
  app::PlayerSettings::ResetEndpoints();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_MediaTab300)->Unit(benchmark::kMillisecond)->Iterations(3);

// The machine's own spread, for reading the figures above: the same fixed work every frame (reads
// spread over 4 MB, about as long as a median frame of the tab), timed and paced as the tab's
// frames are. What its worst frame has over its median is the machine's, not the code's.
void BM_FixedFrameSpread(benchmark::State& state) {
  std::vector<std::uint64_t> memory(4 * 1024 * 1024 / sizeof(std::uint64_t), 1);
  std::vector<double> cpu;
  std::uint64_t sum = 0;
  for (auto _ : state) {
    for (int frame = 0; frame < 300; ++frame) {
      timespec c0{}, c1{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
      for (size_t i = 0, at = static_cast<size_t>(frame); i < 10000; ++i, at = (at + 4099) % memory.size())
        sum = sum * 31 + memory[at];
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
      cpu.push_back((c1.tv_sec - c0.tv_sec) * 1e3 + (c1.tv_nsec - c0.tv_nsec) / 1e6);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  benchmark::DoNotOptimize(sum);
  std::sort(cpu.begin(), cpu.end());
  state.counters["worst_cpu_frame_ms"] = cpu.back();
  state.counters["median_cpu_frame_ms"] = cpu[cpu.size() / 2];
}
BENCHMARK(BM_FixedFrameSpread)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
