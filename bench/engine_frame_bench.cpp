// One frame of the engine loop with 10,000 updating components and 1,000 waiting routines;
// GetComponent on a hot path; Event::Invoke with handlers that unsubscribe while it runs.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Event.h"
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

struct IPointerTarget {
  virtual ~IPointerTarget() = default;
  virtual int Hit() = 0;
};
struct A : Component {};
struct B : Component {};
struct C : Component {};
struct Target : Component, IPointerTarget {
  int Hit() override { return 1; }
};

// Lookups of a component behind three others, by class and by interface.
void BM_GetComponent(benchmark::State& state) {
  Engine eng;
  auto* o = SceneObject::Create("tag");
  o->AddComponent<A>();
  o->AddComponent<B>();
  o->AddComponent<C>();
  o->AddComponent<Target>();
  int hits = 0;
  for (auto _ : state) {
    hits += o->GetComponent<Target>() != nullptr;
    if (auto* t = o->GetComponent<IPointerTarget>()) hits += t->Hit();
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_GetComponent)->Unit(benchmark::kNanosecond);

// n handlers, each unsubscribing itself during the call: linear in n.
void BM_EventInvokeUnsubscribing(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Event<int> ev;
    std::vector<Subscription> subs(static_cast<size_t>(n));
    int calls = 0;
    for (int i = 0; i < n; ++i)
      subs[static_cast<size_t>(i)] = ev.Subscribe([&subs, &calls, i](int) {
        ++calls;
        subs[static_cast<size_t>(i)].Unsubscribe();
      });
    ev.Invoke(1);
    benchmark::DoNotOptimize(calls);
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_EventInvokeUnsubscribing)->Arg(1000)->Arg(10000)->Complexity()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
