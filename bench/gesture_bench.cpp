// Comparing a performed gesture with a model gesture of 300 samples each: the alignment by
// dynamic time warping and the correlation of the aligned curvatures (path and rotation), as a
// gesture similarity rule does once per validation. The reference is the alignment of the path
// curvatures alone.
#include <benchmark/benchmark.h>

#include <cmath>

#include "model/Gesture.h"

namespace {

model::Gesture Make(int n, float phase) {
  model::Gesture g;
  g.Name = "bench";
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    g.posCurvaturePoints.emplace_back(1.5f + std::sin(7 * t + phase) + 0.3f * std::sin(31 * t));
    g.rotCurvaturePoints.emplace_back(0.8f + std::cos(5 * t + phase));
    g.SpatialPoints.emplace_back(std::cos(6.28f * t), std::sin(6.28f * t), 0);
  }
  return g;
}

void BM_GestureSimilarity300(benchmark::State& state) {
  const auto performed = Make(300, 0.2f), model = Make(300, 0);
  for (auto _ : state) benchmark::DoNotOptimize(model::Gesture::Similarity(&performed, &model));
}
BENCHMARK(BM_GestureSimilarity300)->Unit(benchmark::kMicrosecond);

void BM_DtwPath300(benchmark::State& state) {
  std::vector<float> a, b;
  for (const auto& p : Make(300, 0.2f).posCurvaturePoints) a.push_back(p.Curvature());
  for (const auto& p : Make(300, 0).posCurvaturePoints) b.push_back(p.Curvature());
  for (auto _ : state) benchmark::DoNotOptimize(model::Gesture::DynamicTimeWarping(a, b));
}
BENCHMARK(BM_DtwPath300)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
