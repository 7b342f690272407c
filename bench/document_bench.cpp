// Reading and writing a generated experience document of about 5 MB (200
// worlds of 40 tags), against a bare nlohmann::json::parse of the same text.
// Prints the throughputs and the ratio of the document reader to the bare
// parse at the end of the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "GeneratedDocument.h"
#include "model/DocumentJson.h"

namespace {

using bench_support::GenerateDocument;

// Carries the size of the written text from BM_WriteDocument to the summary, which has no access
// to the benchmark's state.
std::size_t g_writtenBytes = 0;

// Generated on the first call and kept until exit, so every benchmark and the summary work on the
// same text without paying for it in a timed loop.
const std::string& Document() {
  static const std::string text = GenerateDocument(200, 40);
  return text;
}

void BM_NlohmannParse(benchmark::State& state) {
  const auto& text = Document();
  for (auto _ : state) {
    // The baseline: the text becomes a generic JSON tree, with no mapping to model types.
    // DoNotOptimize keeps the compiler from dropping a result that nobody reads.
    auto j = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

void BM_ReadDocument(benchmark::State& state) {
  const auto& text = Document();
  for (auto _ : state) {
    auto doc = engine::json::Read<model::ExperienceEssentials>(text);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["input_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ReadDocument)->Unit(benchmark::kMillisecond);

void BM_WriteDocument(benchmark::State& state) {
  // Reading the model is setup and stays outside the loop, so only the writing is timed.
  const auto doc = engine::json::Read<model::ExperienceEssentials>(Document());
  std::size_t written = 0;
  for (auto _ : state) {
    auto out = engine::json::Write(doc);
    written = out.size();
    benchmark::DoNotOptimize(out);
  }
  // Throughput here counts bytes of output, whose length can differ from that of the input text.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(written));
  state.counters["output_MB"] = static_cast<double>(written) / 1e6;
  g_writtenBytes = written;
}
BENCHMARK(BM_WriteDocument)->Unit(benchmark::kMillisecond);

// Keeps the time per iteration of each benchmark for the closing summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        seconds_[run.run_name.function_name] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
  }
  void Summary() const {
    const double size = static_cast<double>(Document().size()) / 1e6;
    // Gives 0 for a benchmark that did not run, which the checks below use to leave out its lines.
    auto at = [&](const char* name) {
      auto it = seconds_.find(name);
      return it == seconds_.end() ? 0.0 : it->second;
    };
    const double parse = at("BM_NlohmannParse"), read = at("BM_ReadDocument"), write = at("BM_WriteDocument");
    if (parse <= 0 || read <= 0) return;
    std::printf("\ndocument: %.2f MB (200 worlds of 40 tags)\n", size);
    std::printf("nlohmann::json::parse: %.1f MB/s\n", size / parse);
    // This ratio compares speeds, so it is parse time over read time: 40 ms against 80 ms prints
    // 0.50. The write line below gives time over time, where a larger figure means slower.
    std::printf("document read:         %.1f MB/s (%.2f x the bare parse's speed)\n", size / read, parse / read);
    if (write > 0)
      std::printf("document write:        %.1f MB/s of output (%.2f MB written, %.2f x the bare parse's time)\n",
                  static_cast<double>(g_writtenBytes) / 1e6 / write, static_cast<double>(g_writtenBytes) / 1e6,
                  write / parse);
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // An argument the library does not know ends the program with code 1 before anything is
  // measured.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Has to follow the run, because the reporter's map is filled only while the benchmarks report.
  reporter.Summary();
  benchmark::Shutdown();
  return 0;
}
