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

#include "model/DocumentJson.h"

namespace {

using Json = nlohmann::ordered_json;

// Appends rather than prepends: GCC 12 warns falsely on "text" + std::string at -O3.
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (auto p : parts) s += p;
  return s;
}
std::string Num(double v) { return std::to_string(v); }
std::string Num(int v) { return std::to_string(v); }

Json Tag(int world, int index, int worlds) {
  const std::string id = Cat({"w", Num(world), "-t", Num(index)});
  static const char* kTypes[] = {"Door",  "Info", "Image2D", "Video2D", "Slides2D", "Object3D",
                                 "QCM",   "Mic",  "Audio",   "Text",    "Marker",   "Special"};
  const char* type = kTypes[index % 12];
  Json t = {{"Id", id},
            {"Name", Cat({"Tag ", Num(index)})},
            {"Type", type},
            {"Position", Cat({Num(index * 0.25), ",1.6,", Num(-3.0 - index * 0.1)})},
            {"Rotation", Cat({"0,", Num(index * 9), ",0"})},
            {"Size", "1.5,0.85,0"},
            {"Media", Cat({"media-", id})},
            {"Caption", Cat({"Caption of the tag ", id})},
            {"Description", Cat({"Generated tag ", id, " of the benchmark document"})},
            {"Sound", Cat({"sound-", id})},
            {"Scale", "1,1,1"},
            {"SecondColor", "#000000"},
            {"Volume", 0.8},
            {"Color", "#14dbc0"},
            {"HasBubble", true},
            {"AppearsAt", index * 250},
            {"IsStarable", index % 5 == 0},
            {"DependsOn", Json::array({Cat({"w", Num(world), "-t", Num((index + 1) % 40)})})},
            {"Style", {{"Caption", {{"TextColor", "#ffffff"}, {"Font", {{"FontSize", 24}, {"FontFamily", "Raleway"}}}}},
                       {"Bubble", {{"Icon", {{"IconSet", "Generic"}, {"IconInnerColor", "#ffffff"}}}}}}}};
  const std::string next = Cat({"w", Num((world + 1) % worlds)});
  if (std::string(type) == "Door") t["ToDestination"] = {{"Type", "Scene"}, {"Scene", next}};
  if (std::string(type) == "QCM")
    t["Answers"] = Json::array({{{"Id", 1}, {"Title", "Yes"}, {"Value", true}, {"ToWorld", next}},
                                {{"Id", 2}, {"Title", "No"}, {"Value", false}, {"ToWorld", ""}}});
  if (std::string(type) == "Mic")
    t["Rules"] = Json::array({{{"Type", "MatchKeyWords"},
                               {"Name", "words"},
                               {"Mode", "Live"},
                               {"Data", R"({"Words":["rouge","vert","bleu"],"MinimalScore":2})"},
                               {"Actions", Json::array({{{"Type", "ChangeWorld"}, {"Data", next}}})}}});
  if (std::string(type) == "Info")
    t["Content"] = {{"Title", Cat({"Title ", id})}, {"Text", Cat({"A longer text for the panel of ", id})},
                    {"Format", "ImageTop"}};
  return t;
}

std::string GenerateDocument(int worlds, int tagsPerWorld) {
  Json list = Json::array();
  Json resources = Json::object();
  Json pictures = Json::array();
  for (int w = 0; w < worlds; ++w) {
    Json world = {{"Id", Cat({"w", Num(w)})},
                  {"Name", Cat({"World ", Num(w)})},
                  {"Type", "Pic360"},
                  {"Media", Cat({"sky-", Num(w)})},
                  {"Rotation", "0,90,0"}};
    Json tags = Json::array();
    for (int t = 0; t < tagsPerWorld; ++t) tags.push_back(Tag(w, t, worlds));
    world["Topics"] = std::move(tags);
    list.push_back(std::move(world));
    pictures.push_back({{"Name", Cat({"sky-", Num(w)})}, {"SizeInBytes", 4000000 + w},
                        {"Hash", "0123456789abcdef"}, {"DurationInMs", 0}});
  }
  resources["Pic360"] = std::move(pictures);
  Json doc = {{"experience", {{"id", "bench"}, {"Title", "Generated"}, {"_ts", 1600000000}, {"Worlds", std::move(list)}}},
              {"resourceManifest", {{"resources", std::move(resources)}}}};
  return doc.dump();
}

std::size_t g_writtenBytes = 0;

const std::string& Document() {
  static const std::string text = GenerateDocument(200, 40);
  return text;
}

void BM_NlohmannParse(benchmark::State& state) {
  const auto& text = Document();
  for (auto _ : state) {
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
  const auto doc = engine::json::Read<model::ExperienceEssentials>(Document());
  std::size_t written = 0;
  for (auto _ : state) {
    auto out = engine::json::Write(doc);
    written = out.size();
    benchmark::DoNotOptimize(out);
  }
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
    auto at = [&](const char* name) {
      auto it = seconds_.find(name);
      return it == seconds_.end() ? 0.0 : it->second;
    };
    const double parse = at("BM_NlohmannParse"), read = at("BM_ReadDocument"), write = at("BM_WriteDocument");
    if (parse <= 0 || read <= 0) return;
    std::printf("\ndocument: %.2f MB (200 worlds of 40 tags)\n", size);
    std::printf("nlohmann::json::parse: %.1f MB/s\n", size / parse);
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
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Summary();
  benchmark::Shutdown();
  return 0;
}
