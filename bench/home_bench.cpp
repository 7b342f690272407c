// The home page with a large catalogue: filling it (programs, ordering by culture, one tile per
// experience) and one engine frame with it shown.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/PopUpManager.h"
#include "app/pages/Home.h"
#include "app/pages/PageTemplates.h"
#include "common/Config.h"
#include "common/PlayerSettings.h"
#include "devices/DeviceSettings.h"
#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"

namespace {

// n experiences of workspace "w" in 10 programs, titles in no order.
std::vector<content::ExperienceMetadataLanguages> Catalogue(int n) {
  std::vector<content::ExperienceMetadataLanguages> out;
  for (int i = 0; i < n; ++i) {
    content::ExperienceMetadataLanguages e;
    e.Metadata.ExperienceId = "e" + std::to_string(i);
    // The multiplication scatters the numbers, and the first letter's case alternates. With n =
    // 300, i = 1 gives "Lesson 119" and i = 2 gives "lesson 238". 300 and 7919 share no factor, so
    // no number comes twice.
    e.Metadata.Title = (i % 2 ? "Lesson " : "lesson ") + std::to_string((i * 7919) % n);
    e.Metadata.GroupName = "w";
    // 300 experiences make 30 per program.
    e.Metadata.ProgramName = "Program " + std::to_string(i % 10);
    e.Languages = {content::ExperienceLanguage::GetNewLanguage(e.Metadata.ExperienceId, "en", true),
                   content::ExperienceLanguage::GetNewLanguage(e.Metadata.ExperienceId, "fr", false)};
    out.push_back(std::move(e));
  }
  return out;
}

// A data folder of its own (the page reads its stored program selection), removed at the end.
struct Setup {
  // The engine member is already built when this body runs, and it is still alive while the
  // destructor's body removes the folder.
  Setup() {
    char pattern[] = "/tmp/morvel-home-bench-XXXXXX";
    // mkdtemp fills in the pattern in place and returns null on failure, which leaves folder
    // empty; the destructor then has nothing to remove.
    if (const char* made = ::mkdtemp(pattern)) folder = made;
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    app::Config::set_settings(app::PlayerSettings::Defaults());
    devices::DeviceSettings::Prepare();
    app::PageTemplates::RegisterAll();
  }
  ~Setup() {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  std::string folder;
  engine::Engine engine;
};

// Times creating the page from its prefab, handing it the catalogue and laying it out; the
// catalogue itself is made once, before the loop.
void BM_HomeFill(benchmark::State& state) {
  Setup setup;
  const auto experiences = Catalogue(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    engine::SceneObject* page = engine::Instantiate("Gui/Prefabs/Home", nullptr);
    auto* home = page->GetComponent<app::Home>();
    home->DisplayExperiences("w", experiences, std::nullopt);
    home->InitDisplay();
    benchmark::DoNotOptimize(home->programNumber);
    // Teardown, and the frame stepped after it, stay out of the figure. They run on every pass, so
    // pages do not pile up from one iteration to the next.
    state.PauseTiming();
    engine::Destroy(page);
    setup.engine.Step(1.0f / 60);
    state.ResumeTiming();
  }
  state.counters["experiences"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_HomeFill)->Arg(300)->Unit(benchmark::kMillisecond);

// Unlike BM_HomeFill, this keeps one page alive for the whole run and times only the engine's
// steps.
void BM_HomeFrame(benchmark::State& state) {
  Setup setup;
  engine::SceneObject* page = engine::Instantiate("Gui/Prefabs/Home", nullptr);
  auto* home = page->GetComponent<app::Home>();
  home->DisplayExperiences("w", Catalogue(static_cast<int>(state.range(0))), std::nullopt);
  home->InitDisplay();
  // One untimed frame first, so that work done only on the page's first frame does not weigh on
  // the steady figure.
  setup.engine.Step(1.0f / 60);
  for (auto _ : state) setup.engine.Step(1.0f / 60);
  state.counters["experiences"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_HomeFrame)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
