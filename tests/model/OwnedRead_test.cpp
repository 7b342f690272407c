// A document read from its text (strings moved out of the parsed tree) is the
// same as one read from a parsed tree the caller keeps, which stays unchanged.
#include <gtest/gtest.h>

#include <string>

#include "Fixtures.h"

namespace {

namespace js = engine::json;

TEST(OwnedRead, TheFixturesReadTheSameFromTextAsFromAKeptTree) {
  for (const char* name : {"minimal.json", "doors-panels-quiz.json", "objects-speech-scores.json"}) {
    SCOPED_TRACE(name);
    const std::string text = model_test::ReadFixture(name);
    const js::Json kept = js::Parse(text);
    const auto fromText = js::Read<model::ExperienceEssentials>(text);
    const auto fromTree = js::FromJson<model::ExperienceEssentials>(kept);
    EXPECT_EQ(js::Write(fromText), js::Write(fromTree));
    EXPECT_EQ(kept, js::Parse(text));
  }
}

}  // namespace
