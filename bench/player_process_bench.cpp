// The real player as a user runs it (offscreen, Mesa's software GL, no server): what it costs
// while nothing happens on a page, and what its memory does over visits of a 360-video world.
//
//   BM_IdleDesktopPage   the landing page left alone for 10 s: the player's CPU seconds in that
//                        time (counter player_cpu_seconds) against the wall seconds (wall_seconds)
//   BM_VideoWorldVisits  the first sample's 360-video world entered and left ten times: resident
//                        memory back in the square after the tenth visit (rss_tenth_mb) against
//                        after the first (rss_first_mb)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "support/Journey.h"

namespace {

using Clock = std::chrono::steady_clock;

// utime + stime of the process, in seconds; -1 when it is gone.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::stoull(f);
    if (i == 15) stime = std::stoull(f);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// VmRSS of the process in MB; -1 when it is gone.
double ResidentMb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

bool LogHas(const std::filesystem::path& log, const std::string& text) {
  std::ifstream in(log);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return all.find(text) != std::string::npos;
}

void BM_IdleDesktopPage(benchmark::State& state) {
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    testing_support::Journey j("bench-idle");
    const auto log = j.folder() / "bench-idle.log";
    // From the start of the script's 10 s wait to its next line.
    double cpu0 = -1, cpu1 = -1;
    Clock::time_point t0, t1;
    j.SampleNextPlay([&](pid_t pid) {
      if (cpu0 < 0 && LogHas(log, "Input script line 3: wait 10")) cpu0 = CpuSeconds(pid), t0 = Clock::now();
      if (cpu0 >= 0 && cpu1 < 0 && LogHas(log, "Input script line 4: shot idle")) cpu1 = CpuSeconds(pid), t1 = Clock::now();
    });
    const auto run = j.Play("bench-idle");
    if (!run.ok() || cpu0 < 0 || cpu1 < 0) {
      state.SkipWithError(("the idle run failed: " + run.Summary()).c_str());
      return;
    }
    cpu += cpu1 - cpu0;
    wall += std::chrono::duration<double>(t1 - t0).count();
  }
  state.counters["player_cpu_seconds"] = cpu / static_cast<double>(state.iterations());
  state.counters["wall_seconds"] = wall / static_cast<double>(state.iterations());
}
BENCHMARK(BM_IdleDesktopPage)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_VideoWorldVisits(benchmark::State& state) {
  double first = 0, tenth = 0;
  for (auto _ : state) {
    testing_support::Journey j("bench-video-visits");
    const auto log = j.folder() / "bench-video-visits.log";
    double rssFirst = -1, rssTenth = -1;
    j.SampleNextPlay([&](pid_t pid) {
      if (rssFirst < 0 && LogHas(log, ": shot back-1\n")) rssFirst = ResidentMb(pid);
      if (rssTenth < 0 && LogHas(log, ": shot back-10\n")) rssTenth = ResidentMb(pid);
    });
    const auto run = j.Play("bench-video-visits");
    if (!run.ok() || rssFirst <= 0 || rssTenth <= 0) {
      state.SkipWithError(("the visits run failed: " + run.Summary()).c_str());
      return;
    }
    first += rssFirst;
    tenth += rssTenth;
  }
  state.counters["rss_first_mb"] = first / static_cast<double>(state.iterations());
  state.counters["rss_tenth_mb"] = tenth / static_cast<double>(state.iterations());
}
BENCHMARK(BM_VideoWorldVisits)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
