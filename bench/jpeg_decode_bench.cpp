// Decoding an 8192 x 4096 JPEG (the size of a large 360-degree picture) with libjpeg-turbo, as the
// player does, against stb_image in the same run. The picture is made at start: a gradient with
// noise, compressed by libjpeg-turbo at quality 90. After the run the stb / turbo time ratio is
// printed. Both times include taking fresh memory for the 128 MB of pixels, as the player does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include <stb_image.h>

#include "engine/image/ImageCodec.h"
#include "SkyPicture.h"

namespace {

const std::vector<uint8_t>& Picture() {
  static const std::vector<uint8_t> jpeg = bench_support::MakeSkyJpeg(8192, 4096, 42);
  return jpeg;
}

void BM_DecodeJpeg_LibjpegTurbo(benchmark::State& state) {
  const auto& jpeg = Picture();
  for (auto _ : state) {
    auto img = engine::ImageCodec::DecodeJpeg(jpeg.data(), jpeg.size(), "bench.jpg");
    benchmark::DoNotOptimize(img.pixels.data());
  }
  state.counters["MB"] = static_cast<double>(jpeg.size()) / 1e6;
}
BENCHMARK(BM_DecodeJpeg_LibjpegTurbo)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DecodeJpeg_StbImage(benchmark::State& state) {
  const auto& jpeg = Picture();
  for (auto _ : state) {
    int w = 0, h = 0, comp = 0;
    stbi_uc* px = stbi_load_from_memory(jpeg.data(), static_cast<int>(jpeg.size()), &w, &h, &comp, 4);
    if (!px) state.SkipWithError("stb_image could not decode the picture");
    benchmark::DoNotOptimize(px);
    stbi_image_free(px);
  }
}
BENCHMARK(BM_DecodeJpeg_StbImage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Console output as usual, plus the mean time per benchmark for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.error_occurred || r.iterations == 0) continue;
      // With repetitions, the mean stands for the benchmark.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "mean") continue;
      times[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Picture();  // made once, outside the timings
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto turbo = reporter.times.find("BM_DecodeJpeg_LibjpegTurbo");
  auto stb = reporter.times.find("BM_DecodeJpeg_StbImage");
  if (turbo != reporter.times.end() && stb != reporter.times.end() && turbo->second > 0)
    std::printf("stb_image / libjpeg-turbo decode time: %.2fx\n", stb->second / turbo->second);
  benchmark::Shutdown();
  return 0;
}
