// One frame of the engine loop with 10,000 updating components and 1,000 waiting routines.
#include <benchmark/benchmark.h>

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"

using namespace engine;

namespace {

struct Spinner : Component {
  float angle = 0;
  void Update() override { angle += 1.0f; }
};

struct Waiter : Component {};

Routine LongWait() {
  for (;;) co_await WaitForSeconds(3600.0f);
}

void BM_Frame(benchmark::State& state) {
  Engine eng;
  const int components = static_cast<int>(state.range(0));
  const int routines = static_cast<int>(state.range(1));
  for (int i = 0; i < components; ++i) SceneObject::Create("spinner")->AddComponent<Spinner>();
  auto* w = SceneObject::Create("waiter")->AddComponent<Waiter>();
  for (int i = 0; i < routines; ++i) w->StartCoroutine(LongWait());
  eng.Step(1.0f / 60);
  for (auto _ : state) eng.Step(1.0f / 60);
  state.counters["components"] = components;
  state.counters["routines"] = routines;
}
BENCHMARK(BM_Frame)->Args({10000, 1000})->Args({1000, 100})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
