// 4K video through the player's FFmpeg backend.
//   BM_DecodeVsFfmpeg/N   a 3840 x 2160, 30 fps, 10 s H.264 file decoded to upload-ready planes
//                         (the session's queue drained as fast as it fills) with N codec threads,
//                         taking turns with `ffmpeg -benchmark -threads N -i FILE -f null -` on
//                         the same file (its rtime)
//   BM_Playback4K60s      the file looped to 60 s, played in real time by a VideoPlayer on an
//                         engine with the null renderer; counts dropped frames
// Counters: player_fps, ffmpeg_fps and their ratio; dropped_pct. After the run the player / ffmpeg
// fps ratio per thread count is printed (goal >= 0.9) and the playback's dropped share (goal
// <= 1 %). The files are made at start with ffmpeg in a temporary folder and removed at exit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/render/null/NullRenderBackend.h"
#include "engine/video/VideoPlayer.h"
#include "engine/video/ffmpeg/FfmpegVideoBackend.h"

namespace {

struct Files {
  std::filesystem::path dir;
  std::string tenSeconds, sixtySeconds;
  bool ok = false;
  Files() {
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() / ("morvel-video-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    tenSeconds = (dir / "4k30-10s.mp4").string();
    sixtySeconds = (dir / "4k30-60s.mp4").string();
    // scripts/bench --quick: a small file played a few seconds, so the whole table takes about a minute.
    const char* quickEnv = std::getenv("MORVEL_BENCH_QUICK");
    const bool quick = quickEnv && std::string(quickEnv) == "1";
    const std::string size = quick ? "1280x720" : "3840x2160", seconds = quick ? "2" : "10", loops = quick ? "1" : "5";
    std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=30:duration=" + seconds +
                       " -c:v libx264 -preset ultrafast -crf 26 -g 60 -pix_fmt yuv420p -threads 8 \"" + tenSeconds + "\"";
    std::string loop = "ffmpeg -nostdin -v error -y -stream_loop " + loops + " -i \"" + tenSeconds + "\" -c copy \"" +
                       sixtySeconds + "\"";
    ok = std::system(make.c_str()) == 0 && std::system(loop.c_str()) == 0;
  }
  ~Files() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Files& TheFiles() {
  static Files f;
  return f;
}

std::map<std::string, double> g_fps;
double g_droppedPct = -1;

// Seconds to decode the file to upload-ready planes through a player session; frames counted.
double DecodeWithPlayer(const std::string& file, int threads, int64_t& frames, std::string& error) {
  engine::FfmpegVideoBackend::Options o;
  o.threads = threads;
  o.queueFrames = 8;
  engine::FfmpegVideoBackend backend(o);
  auto start = std::chrono::steady_clock::now();
  auto session = backend.Open({file, 0});
  engine::VideoFrame frame;
  frames = 0;
  while (!session->finished()) {
    if (session->status() == engine::VideoSession::Status::Failed) {
      error = session->error();
      return 0;
    }
    if (session->WaitFront(frame, 100)) {
      benchmark::DoNotOptimize(frame.planes.data[0]);
      session->Pop();
      frame = {};
      ++frames;
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ffmpeg's own real time (its rtime), or the wall time of the run when it prints none.
double DecodeWithCli(const std::string& file, int threads) {
  std::string cmd = "ffmpeg -nostdin -benchmark -threads " + std::to_string(threads) + " -i \"" + file + "\" -f null - 2>&1";
  auto start = std::chrono::steady_clock::now();
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return 0;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto at = out.find("rtime=");
  return at != std::string::npos ? std::atof(out.c_str() + at + 6) : wall;
}

// The two decoders take turns within each iteration, so a change in the machine's load hits both.
void BM_DecodeVsFfmpeg(benchmark::State& state) {
  Files& f = TheFiles();
  if (!f.ok) return state.SkipWithError("ffmpeg could not make the 4K file");
  const int threads = static_cast<int>(state.range(0));
  double player = 0, cli = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    std::string error;
    int64_t n = 0;
    double t = DecodeWithPlayer(f.tenSeconds, threads, n, error);
    if (!error.empty()) return state.SkipWithError(error.c_str());
    double c = DecodeWithCli(f.tenSeconds, threads);
    if (c <= 0) return state.SkipWithError("cannot run ffmpeg");
    player += t;
    cli += c;
    frames += n;
  }
  double playerFps = static_cast<double>(frames) / player;
  double cliFps = 300.0 * static_cast<double>(state.iterations()) / cli;
  state.counters["player_fps"] = playerFps;
  state.counters["ffmpeg_fps"] = cliFps;
  state.counters["ratio"] = playerFps / cliFps;
  g_fps["player/" + std::to_string(threads)] = playerFps;
  g_fps["ffmpeg/" + std::to_string(threads)] = cliFps;
}
BENCHMARK(BM_DecodeVsFfmpeg)->Arg(8)->Arg(4)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Playback4K60s(benchmark::State& state) {
  Files& f = TheFiles();
  if (!f.ok) return state.SkipWithError("ffmpeg could not make the 4K file");
  for (auto _ : state) {
    engine::Engine eng;
    engine::NullRenderBackend renderer;
    renderer.Attach(eng);
    auto* p = engine::SceneObject::Create("Video")->AddComponent<engine::VideoPlayer>();
    p->SetSource(f.sixtySeconds);
    p->autoStart = true;
    p->Prepare();
    bool failed = false;
    engine::ScopedSubscription sub{p->error.Subscribe([&](const std::string&) { failed = true; })};
    eng.targetFrameRate = 60;
    auto began = std::chrono::steady_clock::now();
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    eng.Run([&] { return !failed && !p->reachedEnd() && std::chrono::steady_clock::now() < limit; });
    if (failed) return state.SkipWithError("the player reported an error");
    g_droppedPct = p->frameCount() > 0 ? 100.0 * static_cast<double>(p->droppedFrames()) / static_cast<double>(p->frameCount()) : -1;
    state.counters["presented"] = static_cast<double>(p->presentedFrames());
    state.counters["frames"] = static_cast<double>(p->frameCount());
    state.counters["dropped"] = static_cast<double>(p->droppedFrames());
    state.counters["dropped_pct"] = g_droppedPct;
    // Above 60 s: opening, and time the clock waited for a late decoder.
    state.counters["wall_s"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    renderer.Detach();
  }
}
BENCHMARK(BM_Playback4K60s)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const char* n : {"8", "4"}) {
    auto a = g_fps.find(std::string("player/") + n), b = g_fps.find(std::string("ffmpeg/") + n);
    if (a != g_fps.end() && b != g_fps.end())
      std::printf("threads %s: player %.1f fps, ffmpeg %.1f fps, ratio %.2f (goal >= 0.9)\n", n, a->second, b->second,
                  a->second / b->second);
  }
  if (g_droppedPct >= 0) std::printf("4K30 60 s playback: %.2f %% of frames dropped (goal <= 1 %%)\n", g_droppedPct);
  benchmark::Shutdown();
  return 0;
}
