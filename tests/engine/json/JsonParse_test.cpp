// Parse builds its tree itself (each object's storage given once): the tree,
// the order of members and the errors must be those of nlohmann's own parser.
#include <gtest/gtest.h>

#include <string>

#include "engine/json/Json.h"

namespace {

namespace js = engine::json;

TEST(JsonParse, TheTreeIsTheOneNlohmannBuilds) {
  const char* texts[] = {
      R"({})",
      R"([])",
      R"("text")",
      R"(-12)",
      R"({"b":1,"a":2,"c":{"z":[1,2,{"y":null}],"x":{}}})",
      // a repeated key keeps its first place and takes its last value, nested values included
      R"({"a":1,"b":2,"a":{"k":[1]},"c":3,"b":[true,false]})",
      R"([{"AVeryLongMemberNameOfTheDocument":"a value longer than the short-string buffer"},[],[[]],{"":0}])",
      R"({"n":18446744073709551615,"i":-9223372036854775808,"f":1.5e300,"e":"\u00e9\ud83d\ude00\n"})",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const js::Json ours = js::Parse(text);
    const js::Json theirs = js::Json::parse(text);
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(ours.dump(), theirs.dump());
  }
}

TEST(JsonParse, ErrorsAreNlohmannsWithoutItsPrefix) {
  for (const char* text : {R"({"a":1,})", "[1,2", R"({"a" 1})", R"(["\u12"])", "{} x", ""}) {
    SCOPED_TRACE(text);
    std::string theirs;
    try {
      const js::Json parsed = js::Json::parse(text);
    } catch (const js::Json::exception& e) {
      theirs = e.what();
      theirs.erase(0, theirs.find("] ") + 2);
    }
    ASSERT_FALSE(theirs.empty());
    try {
      const js::Json parsed = js::Parse(text);
      ADD_FAILURE() << "no error";
    } catch (const js::JsonException& e) {
      EXPECT_EQ(e.what(), theirs);
    }
  }
}

}  // namespace
