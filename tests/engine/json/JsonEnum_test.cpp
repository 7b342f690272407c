// Enumerations: written by name, read by name in any case or by number.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/json/Json.h"

namespace {

using engine::json::Json;
using engine::json::JsonException;
namespace js = engine::json;

// Holds the same enumeration twice, to compare a member marked AsNumber with a plain one.
struct Slide {
  enum class ResourceSubType { Obj, Collada, Glb, Jpg, Png, Gif, Fbx };
  std::optional<ResourceSubType> SubType;
  std::optional<ResourceSubType> Kind;
  static auto JsonMembers() {
    using namespace engine::json;
    return members<Slide>(field("SubType", &Slide::SubType, AsNumber), field("Kind", &Slide::Kind));
  }
};
// The names are the enumerators' own spellings here, whereas Gender below gives each value a
// separate JSON name.
ENGINE_JSON_ENUM(Slide::ResourceSubType, Obj, Collada, Glb, Jpg, Png, Gif, Fbx)

enum class Gender : std::uint8_t { Male, Female };
ENGINE_JSON_ENUM_NAMES(Gender, {Gender::Male, "male"}, {Gender::Female, "female"})

using Sub = Slide::ResourceSubType;

TEST(JsonEnum, ReadsNamesInAnyCaseAndNumbers) {
  struct Case {
    Json token;
    Sub expected;
  };
  // Png is the fifth enumerator, so both the number 4 and the string of digits "4" stand for it.
  // The 0 case shows that the first value is not taken for a missing one.
  const Case cases[] = {
      {"Png", Sub::Png}, {"png", Sub::Png}, {"GIF", Sub::Gif}, {4, Sub::Png}, {"4", Sub::Png}, {0, Sub::Obj},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token.dump());
    EXPECT_EQ(js::FromJson<Sub>(c.token), c.expected);
    EXPECT_EQ(js::FromJson<Slide>(Json{{"Kind", c.token}}).Kind, c.expected);
    // AsNumber affects only writing; this member still reads names.
    EXPECT_EQ(js::FromJson<Slide>(Json{{"SubType", c.token}}).SubType, c.expected);
  }
  EXPECT_EQ(js::FromJson<Gender>("FEMALE"), Gender::Female);
}

TEST(JsonEnum, WritesNamesOrTheNumberWhereAsked) {
  Slide s;
  s.SubType = Sub::Png;
  s.Kind = Sub::Png;
  EXPECT_EQ(js::Write(s), R"({"SubType":4,"Kind":"Png"})");
  s.SubType.reset();
  s.Kind.reset();
  // An empty optional is written as null and its key is kept.
  EXPECT_EQ(js::Write(s), R"({"SubType":null,"Kind":null})");
  EXPECT_EQ(js::Write(Gender::Female), R"("female")");
}

TEST(JsonEnum, ValuesWithoutANameKeepTheirNumber) {
  // The last named value is 6, yet 42 is accepted and written back unchanged, so values unknown to
  // this enumeration survive a round trip.
  Sub odd = js::FromJson<Sub>(42);
  EXPECT_EQ(static_cast<int>(odd), 42);
  EXPECT_EQ(js::ToJson(odd), 42);
}

TEST(JsonEnum, BadValuesFailWithTheEnumerationNamed) {
  struct Case {
    Json token;
    const char* message;
  };
  // Each message starts with the member's name, which shows where in the document the bad value
  // sat. The last number is too large for the int behind the enumeration, which ends at
  // 2147483647.
  const Case cases[] = {
      {"Tiff", "Kind: 'Tiff' is not a value of ResourceSubType"},
      {"", "Kind: '' is not a value of ResourceSubType"},
      {1.5, "Kind: expected ResourceSubType name or number, got number"},
      {true, "Kind: expected ResourceSubType name or number, got boolean"},
      {Json::array(), "Kind: expected ResourceSubType name or number, got array"},
      {5000000000LL, "Kind: value 5000000000 is outside the range of int32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token.dump());
    try {
      js::FromJson<Slide>(Json{{"Kind", c.token}});
      ADD_FAILURE() << "no error";
    } catch (const JsonException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // The underlying type bounds the numbers.
  EXPECT_THROW(js::FromJson<Gender>(256), JsonException);
  // Gender is stored in a std::uint8_t, so only 0 to 255 fit, and 256 and -1 are the nearest
  // values outside.
  EXPECT_THROW(js::FromJson<Gender>(-1), JsonException);
}

TEST(JsonEnum, NameLookups) {
  EXPECT_EQ(js::EnumName(Sub::Glb), "Glb");
  // A value without a name gives an empty result, not its number as text.
  EXPECT_FALSE(js::EnumName(static_cast<Sub>(99)));
  EXPECT_EQ(js::EnumFromName<Sub>("glb"), Sub::Glb);
  EXPECT_FALSE(js::EnumFromName<Sub>("glb", /*caseSensitive=*/true));
  // Reading JSON accepts digits in a string, but this lookup does not.
  EXPECT_FALSE(js::EnumFromName<Sub>("2"));  // names only
}

}  // namespace
