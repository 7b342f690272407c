// The editor's copies and its save request: a deep copy of a 20-world, 400-tag document (written
// to text and read back) against reading that document from its text, and the request of one
// save with 1,000 operations written against a bare dump of the same JSON.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "GeneratedDocument.h"
#include "editor/CommonHelper.h"
#include "editor/EditHelper.h"
#include "editor/PatchHelper.h"
#include "model/DocumentJson.h"

namespace {

// 20 worlds of 20 tags, generated once and shared by the document benchmarks and by Operations.
const std::string& Document() {
  static const std::string text = bench_support::GenerateDocument(20, 20);
  return text;
}

void BM_ReadDocumentFromText(benchmark::State& state) {
  const auto& text = Document();
  for (auto _ : state) {
    auto doc = engine::json::Read<model::ExperienceEssentials>(text);
    benchmark::DoNotOptimize(doc);
  }
  state.counters["input_kB"] = static_cast<double>(text.size()) / 1e3;
}
BENCHMARK(BM_ReadDocumentFromText)->Unit(benchmark::kMillisecond);

void BM_CloneDocument(benchmark::State& state) {
  // The document is parsed before the loop, so the loop times the clone alone.
  const auto doc = std::make_shared<model::ExperienceEssentials>(engine::json::Read<model::ExperienceEssentials>(Document()));
  for (auto _ : state) {
    auto copy = editor::CommonHelper::Clone(doc);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CloneDocument)->Unit(benchmark::kMillisecond);

// 1,000 operations of the kinds a long session records: option toggles, moves, added tags.
std::vector<std::shared_ptr<model::PatchOperation>> Operations() {
  using TT = model::Target::TargetTypeEnum;
  const auto doc = engine::json::Read<model::ExperienceEssentials>(Document());
  std::vector<std::shared_ptr<model::PatchOperation>> ops;
  // Each pass adds exactly one operation, so the loop ends after i = 999 with 250 of each kind.
  for (int i = 0; ops.size() < 1000; ++i) {
    // World and tag use the same index over lists of 20, so i = 23 picks w3 and its tag w3-t3, and
    // the same twenty pairs come round again.
    const auto& world = (*doc.Experience->Worlds)[static_cast<size_t>(i) % doc.Experience->Worlds->size()];
    const auto& tag = (*world->Topics)[static_cast<size_t>(i) % world->Topics->size()];
    const model::Target target(TT::Topic, world->Id, tag->Id);
    switch (i % 4) {
      case 0:
        // This case sees only multiples of 4, so i % 8 == 0 alternates: true for 0, false for 4,
        // true for 8.
        ops.push_back(editor::PatchHelper::CreateReplacePatchOperation(target, "HasBubble", i % 8 == 0, true));
        break;
      case 1:
        ops.push_back(editor::PatchHelper::CreateReplacePatchOperation(target, "position", model::Point3D(i, 1.6, -3),
                                                                       tag->Position));
        break;
      case 2:
        // An added tag is aimed at the world, so the target has no tag id. In a JSON Pointer, "-"
        // stands for the place after the last array element, which makes this an append.
        ops.push_back(editor::PatchHelper::CreateAddPatchOperation(model::Target(TT::World, world->Id, std::nullopt),
                                                                   "Topics/-", tag));
        break;
      default:
        ops.push_back(editor::PatchHelper::CreateReplacePatchOperation(target, "Media", std::string("media"), tag->Media));
    }
  }
  return ops;
}

void BM_WritePatchRequest(benchmark::State& state) {
  // The operations are built once outside the loop, so only turning them into request text is
  // timed.
  const auto ops = Operations();
  std::size_t size = 0;
  for (auto _ : state) {
    auto text = editor::EditHelper::PatchRequestText(ops, "bench");
    size = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["output_kB"] = static_cast<double>(size) / 1e3;
}
BENCHMARK(BM_WritePatchRequest)->Unit(benchmark::kMillisecond);

void BM_DumpPatchJson(benchmark::State& state) {
  // Parsing the request's own text gives the same JSON as a ready-made tree, and ordered_json
  // keeps its member order. The loop then measures bare serialization, the floor to compare
  // BM_WritePatchRequest with.
  const auto json = nlohmann::ordered_json::parse(editor::EditHelper::PatchRequestText(Operations(), "bench"));
  for (auto _ : state) {
    auto text = json.dump();
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_DumpPatchJson)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
