// libFuzzer target: any text given to the document reader either reads or
// fails with a JSON error; whatever reads writes back to a text that reads
// into the same document, and the graph queries and checks run on it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/DocumentJson.h"
#include "model/ExperienceChecker.h"
#include "model/Metadata.h"
#include "model/ResourceHelper.h"

namespace {

// Lets the checker run its reporting paths without output, which would slow the fuzzing and bury
// its log.
class SilentHost : public model::IExperienceCheckHost {
 public:
  std::string ErrorMessage(model::CheckerError) override { return "error"; }
  void DisplayError(model::CheckerError) override {}
  void Report(const std::string&) override {}
};

// Aborting is what makes libFuzzer record the input as a failure.
[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

// Results are dropped: the point is that the calls return. The two index exceptions are accepted
// outcomes, while any other exception escapes and counts as a finding.
void Queries(const model::ExperienceEssentials& doc) {
  const auto* experience = doc.Experience.get();
  model::Metadata::GetReachableScenes(experience, false);
  model::Metadata::GetMaxScore(experience, false);
  model::Metadata::GetActionnableTags(experience, false);
  SilentHost host;
  try {
    model::ExperienceChecker::Check(doc, host);
  } catch (const model::WorldIndexException&) {
  }
  // The try surrounds the loops, so the first index exception ends the lookups for this document.
  try {
    for (const auto& [group, list] : doc.ResourceManifest->Resources)
      if (list)
        for (const auto& r : *list)
          if (r) model::ResourceHelper::GetMediaData(r->Name, *doc.ResourceManifest);
  } catch (const model::ResourceIndexException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  model::ExperienceEssentials doc;
  try {
    // Only a JsonException counts as a proper refusal; any other exception type ends the run as a
    // crash.
    doc = engine::json::Read<model::ExperienceEssentials>(text);
  } catch (const engine::json::JsonException&) {
    return 0;
  }
  std::string written;
  try {
    written = engine::json::Write(doc);
  } catch (const engine::json::JsonException& e) {
    Fail("a document that reads does not write", e.what());
  }
  try {
    const auto again = engine::json::Read<model::ExperienceEssentials>(written);
    // Compares the two written texts, not the input, so spacing or other details that the first
    // write normalizes are no failure.
    if (engine::json::Write(again) != written) Fail("the written document does not read back the same", written);
  } catch (const engine::json::JsonException& e) {
    Fail("the written document does not read", std::string(e.what()) + "\n" + written);
  }
  Queries(doc);
  return 0;
}
