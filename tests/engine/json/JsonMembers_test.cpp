// Member tables: presence rules, name matching, writing, populate, errors.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/json/Json.h"

namespace {

using engine::json::Json;
using engine::json::JsonException;
namespace js = engine::json;

// Checks how a static JsonMembers() table drives reading, writing and populating of plain structs.
// Small fixture types declare their members with presence, fill and omission rules; the tests then
// pass JSON text through Read, or a parsed tree through FromJson and Populate, and compare the
// fields. In the other direction ToJson and Write walk the same table, so its order is the order
// of the output. Failures surface as JsonException, whose text starts with the path of the
// offending member when there is one.
struct World {
  std::string Id;
  std::optional<std::string> Name;
  std::optional<float> VideoVolume;
  int AppearsAt = 0;
  static auto JsonMembers() {
    using namespace engine::json;
    return members<World>(field("Id", &World::Id, Required), field("Name", &World::Name),
                          field("VideoVolume", &World::VideoVolume), field("AppearsAt", &World::AppearsAt));
  }
};

enum class LaunchMode { Smartload, Stream, Preload, Distributed };
ENGINE_JSON_ENUM(LaunchMode, Smartload, Stream, Preload, Distributed)

class Doc {
 public:
  // The optional members can hold a JSON null; the plain ones further down cannot, which is why a
  // null for CanSoundOverlap is an error.
  std::optional<std::string> Parent;
  std::optional<std::string> GroupName;
  std::optional<std::string> Hash;
  std::optional<std::vector<World>> Worlds;
  // Constructed as false while its table entry fills true, and Version likewise starts at 0 and
  // fills 1, so the tests can tell a fill from a constructed value. Fov has no fill and shows the
  // other case.
  bool CanSoundOverlap = false;
  int Version = 0;
  int Fov = 80;
  double EffectsVolume = 1.0;
  std::int64_t SizeInBytes = 0;
  LaunchMode Launch = LaunchMode::Smartload;
  std::map<std::string, int> Counts;
  Json Extra;

  // An explicitly set mode wins. Otherwise the result follows Launch, except that Distributed
  // gives Smartload: Launch = Stream gives Stream, Launch = Distributed gives Smartload.
  LaunchMode Playback() const { return playback_.value_or(Launch == LaunchMode::Distributed ? LaunchMode::Smartload : Launch); }
  void set_Playback(LaunchMode m) { playback_ = m; }

  // The return type is deduced, so the definition has to come before the first use of the table.
  static auto JsonMembers();

 private:
  // Empty until set_Playback runs, and Playback() derives its answer from Launch for as long as it
  // is.
  std::optional<LaunchMode> playback_;
};

inline auto Doc::JsonMembers() {
  using namespace engine::json;
  // Entry order is output order, and the expected strings in the tests depend on it. OmitWhenNull
  // drops Parent while it is empty, whereas GroupName, with no rule, is written as null.
  // RequiredNullable wants Hash present but accepts null; Required on SizeInBytes refuses both
  // absence and null. The key "version" differs in case from the field, as the key is the string
  // given here.
  return members<Doc>(field("Parent", &Doc::Parent, OmitWhenNull),  //
                      field("GroupName", &Doc::GroupName),           //
                      field("Hash", &Doc::Hash, RequiredNullable),   //
                      field("Worlds", &Doc::Worlds),                 //
                      field("CanSoundOverlap", &Doc::CanSoundOverlap, Fill(true)),
                      field("version", &Doc::Version, Fill(1)),  //
                      field("Fov", &Doc::Fov),                   //
                      field("EffectsVolume", &Doc::EffectsVolume),
                      field("SizeInBytes", &Doc::SizeInBytes, Required),  //
                      field("LaunchMode", &Doc::Launch),                  //
                      property("PlaybackMode", &Doc::Playback, &Doc::set_Playback),
                      field("Counts", &Doc::Counts),  //
                      field("Extra", &Doc::Extra));
}

// The smallest document Doc accepts: Hash must be there but may be null, and SizeInBytes must be
// there with a value.
const char* kMinimal = R"({"Hash":null,"SizeInBytes":5})";

TEST(JsonMembers, AbsentMembersKeepConstructedValuesAndFillsApply) {
  Doc d = js::Read<Doc>(kMinimal);
  EXPECT_FALSE(d.Parent);
  EXPECT_FALSE(d.Hash);
  EXPECT_TRUE(d.CanSoundOverlap);  // fill
  EXPECT_EQ(d.Version, 1);         // fill
  EXPECT_EQ(d.Fov, 80);            // constructed value
  EXPECT_EQ(d.EffectsVolume, 1.0);
  EXPECT_EQ(d.SizeInBytes, 5);
  // A present value wins over the fill, and a present null is read as null.
  Doc e = js::Read<Doc>(R"({"Hash":"h","SizeInBytes":5,"CanSoundOverlap":false,"version":7})");
  // The document's false has to survive Fill(true); only absence triggers a fill.
  EXPECT_FALSE(e.CanSoundOverlap);
  EXPECT_EQ(e.Version, 7);
  // A null is present, so the fill does not step in, and a bool has no way to hold it.
  EXPECT_THROW(js::Read<Doc>(R"({"Hash":"h","SizeInBytes":5,"CanSoundOverlap":null})"), JsonException);
}

TEST(JsonMembers, RequiredMembersNameThePathInErrors) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Paths join members with dots, list positions as [2] and map keys as ['a b']; an error on the
  // root value has no path at all. Number errors separate kind from range: 1.5 is not an integer,
  // while 1e300 is whole but too large, and 3000000000 exceeds the int32 maximum of 2147483647.
  // The 30-digit SizeInBytes fits no 64-bit integer, so it is reported as the floating-point value
  // it was parsed to.
  const Case cases[] = {
      {R"({"Hash":null})", "SizeInBytes: Required property 'SizeInBytes' not found"},
      {R"({"Hash":null,"SizeInBytes":null})", "SizeInBytes: Required property 'SizeInBytes' expects a non-null value"},
      {R"({"SizeInBytes":1})", "Hash: Required property 'Hash' not found"},
      {R"({"Hash":null,"SizeInBytes":1,"Worlds":[{"Id":"a"},{"Id":"b"},{"Name":"c"}]})",
       "Worlds[2].Id: Required property 'Id' not found"},
      {R"({"Hash":null,"SizeInBytes":1,"Worlds":[{"Id":"a","AppearsAt":"5"}]})",
       "Worlds[0].AppearsAt: expected integer, got string"},
      {R"({"Hash":null,"SizeInBytes":1,"Worlds":{}})", "Worlds: expected array, got object"},
      {R"({"Hash":null,"SizeInBytes":1,"Fov":3000000000})", "Fov: value 3000000000 is outside the range of int32"},
      {R"({"Hash":null,"SizeInBytes":1,"Fov":-2147483649})", "Fov: value -2147483649 is outside the range of int32"},
      {R"({"Hash":null,"SizeInBytes":1,"Fov":1.5})", "Fov: expected integer, got number 1.5"},
      {R"({"Hash":null,"SizeInBytes":1,"Fov":1e300})", "Fov: value 1e+300 is outside the range of int32"},
      {R"({"Hash":null,"SizeInBytes":123456789012345678901234567890})",
       "SizeInBytes: value 1.2345678901234568e+29 is outside the range of int64"},
      {R"({"Hash":null,"SizeInBytes":1,"Counts":{"a b":true}})", "Counts['a b']: expected integer, got boolean"},
      {R"({"Hash":null,"SizeInBytes":1,"LaunchMode":"Fast"})", "LaunchMode: 'Fast' is not a value of LaunchMode"},
      {R"({"Hash":null,"SizeInBytes":1,"Worlds":[{"Id":"a","VideoVolume":1e39}]})",
       "Worlds[0].VideoVolume: value 1e+39 is outside the range of float"},
      {R"([1,2])", "expected object, got array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      js::Read<Doc>(c.json);
      // Non-fatal on purpose of the loop: the remaining cases still run after one fails to throw.
      ADD_FAILURE() << "no error";
    } catch (const JsonException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(JsonMembers, IntegerBoundsAndWholeFloatsAreAccepted) {
  // Both integers sit exactly on a limit of their type, and 2.0 is accepted for an int because it
  // has no fractional part.
  Doc d = js::Read<Doc>(R"({"Hash":null,"SizeInBytes":9223372036854775807,"Fov":-2147483648,"version":2.0})");
  EXPECT_EQ(d.SizeInBytes, INT64_MAX);
  EXPECT_EQ(d.Fov, INT32_MIN);
  EXPECT_EQ(d.Version, 2);
  // One above the int64 maximum. It still fits an unsigned 64-bit number, so the parser takes it
  // and the member's range check has to refuse it.
  EXPECT_THROW(js::Read<Doc>(R"({"Hash":null,"SizeInBytes":9223372036854775808})"), JsonException);
}

TEST(JsonMembers, NamesMatchExactCaseFirstThenAnyCase) {
  // Any case when the exact name is absent.
  Doc d = js::Read<Doc>(R"({"hash":"x","SIZEINBYTES":3,"fov":90,"VERSION":4})");
  EXPECT_EQ(d.Hash, "x");
  EXPECT_EQ(d.SizeInBytes, 3);
  EXPECT_EQ(d.Fov, 90);
  EXPECT_EQ(d.Version, 4);
  // The exact name wins wherever it stands.
  Doc e = js::Read<Doc>(R"({"Hash":null,"SizeInBytes":1,"FOV":1,"Fov":2,"fov":3})");
  // The exact name stands between two other spellings, so neither a first-match nor a last-match
  // rule would give 2.
  EXPECT_EQ(e.Fov, 2);
  // Unknown members are ignored, whatever their value.
  Doc f = js::Read<Doc>(R"({"Hash":null,"SizeInBytes":1,"Unknown":{"deep":[1,{"x":null}]},"Fovv":"x"})");
  // "Fovv" holds a string, which would fail as an int; Fov staying at 80 shows that only whole
  // names match.
  EXPECT_EQ(f.Fov, 80);
}

TEST(JsonMembers, WritesEveryMemberInTableOrderUnlessOmittedWhenNull) {
  Doc d = js::Read<Doc>(kMinimal);
  // Parent is missing because it is null and marked OmitWhenNull, while the other null members are
  // spelled out. The fills applied on reading appear as ordinary values, and 1.0 keeps its
  // fraction so that it stays a floating-point number.
  EXPECT_EQ(js::Write(d),
            R"({"GroupName":null,"Hash":null,"Worlds":null,"CanSoundOverlap":true,"version":1,"Fov":80,)"
            R"("EffectsVolume":1.0,"SizeInBytes":5,"LaunchMode":"Smartload","PlaybackMode":"Smartload",)"
            R"("Counts":{},"Extra":null})");
  d.Parent = "p";
  // Once set, Parent takes its place at the front of the table. Json keeps insertion order here;
  // sorted keys would put CanSoundOverlap first.
  EXPECT_EQ(js::ToJson(d).begin().key(), "Parent");
}

TEST(JsonMembers, RoundTripKeepsEveryValue) {
  // Members are listed in table order with no fills needed, so the output can be compared as text.
  // SizeInBytes is the int64 minimum, and PlaybackMode differs from what LaunchMode alone would
  // give, so it must pass through the setter.
  const std::string text =
      R"({"Parent":"root","GroupName":"g","Hash":"abc","Worlds":[{"Id":"w1","Name":null,"VideoVolume":0.3,)"
      R"("AppearsAt":-5},{"Id":"w2","Name":"Two","VideoVolume":null,"AppearsAt":0}],"CanSoundOverlap":false,)"
      R"("version":3,"Fov":60,"EffectsVolume":0.1,"SizeInBytes":-9223372036854775808,"LaunchMode":"Distributed",)"
      R"("PlaybackMode":"Stream","Counts":{"b":2,"a":1},"Extra":{"z":[1,"two",null,true,{"k":1.5}],"a":{}}})";
  Doc d = js::Read<Doc>(text);
  EXPECT_EQ(d.Worlds->at(0).VideoVolume, 0.3f);
  EXPECT_EQ(d.Playback(), LaunchMode::Stream);
  // Maps are written in their own order; everything else as read.
  std::string expected = text;
  // Counts is a std::map and comes out sorted by key; both spellings are 13 characters long. Extra
  // is a Json value and keeps "z" ahead of "a".
  expected.replace(expected.find(R"({"b":2,"a":1})"), 13, R"({"a":1,"b":2})");
  EXPECT_EQ(js::Write(d), expected);
  // The second trip goes through the tree instead of text and must lose nothing either.
  EXPECT_EQ(js::Write(js::FromJson<Doc>(js::ToJson(d))), expected);
}

TEST(JsonMembers, ComputedMemberIsWrittenFromItsGetter) {
  // PlaybackMode is absent, so the setter is not used and the getter falls back from Distributed
  // to Smartload.
  Doc d = js::Read<Doc>(R"({"Hash":null,"SizeInBytes":1,"LaunchMode":"Distributed"})");
  EXPECT_EQ(d.Playback(), LaunchMode::Smartload);
  EXPECT_EQ(js::ToJson(d)["PlaybackMode"], "Smartload");
  EXPECT_EQ(js::ToJson(d)["LaunchMode"], "Distributed");
}

TEST(JsonMembers, FloatsAndDoublesAreWrittenInTheirShortestForm) {
  Doc d;
  // Floats have to be shortened as floats: 0.3f widened to double first would print as
  // 0.30000001192092896.
  d.Worlds = std::vector<World>{World{"w", std::nullopt, 0.3f, 0}, World{"v", std::nullopt, 1e-7f, 0}};
  // This sum is not the double nearest to 0.3, so all 17 digits are needed to read the same value
  // back.
  d.EffectsVolume = 0.1 + 0.2;
  Json j = js::ToJson(d);
  EXPECT_EQ(js::Dump(j["Worlds"][0]["VideoVolume"]), "0.3");
  EXPECT_EQ(js::Dump(j["Worlds"][1]["VideoVolume"]), "1e-07");
  EXPECT_EQ(js::Dump(j["EffectsVolume"]), "0.30000000000000004");
  // Non-finite numbers have no JSON number: they travel as names.
  d.EffectsVolume = std::numeric_limits<double>::infinity();
  EXPECT_EQ(js::ToJson(d)["EffectsVolume"], "Infinity");
  EXPECT_TRUE(std::isinf(js::FromJson<Doc>(js::ToJson(d)).EffectsVolume));
}

TEST(JsonMembers, PopulateOverwritesPresentMembersAndKeepsTheOthers) {
  // Version 9 and CanSoundOverlap false both differ from their fills, so a fill applied during
  // Populate would show up below.
  Doc d = js::Read<Doc>(R"({"Hash":"h","SizeInBytes":1,"version":9,"CanSoundOverlap":false,"Fov":10})");
  js::Populate(R"({"Hash":"new","SizeInBytes":2,"Fov":20,"Worlds":[{"Id":"x"}]})", d);
  EXPECT_EQ(d.Hash, "new");
  EXPECT_EQ(d.Fov, 20);
  EXPECT_EQ(d.Version, 9);              // absent: kept, no fill
  EXPECT_FALSE(d.CanSoundOverlap);      // absent: kept, no fill
  ASSERT_TRUE(d.Worlds);
  EXPECT_EQ(d.Worlds->at(0).Id, "x");
  // A failed populate changes nothing.
  EXPECT_THROW(js::Populate(R"({"Hash":"bad","SizeInBytes":3,"Fov":"x"})", d), JsonException);
  // Hash and SizeInBytes come before the bad Fov in both the document and the table, so storing
  // members one by one straight into d would have left "bad" and 3 behind.
  EXPECT_EQ(d.Hash, "new");
  EXPECT_EQ(d.SizeInBytes, 2);
  // Populate also takes a parsed tree, and a present null overwrites: Hash loses "new".
  js::Populate(js::Parse(R"({"Hash":null,"SizeInBytes":4})"), d);
  EXPECT_FALSE(d.Hash);
  EXPECT_EQ(d.SizeInBytes, 4);
}

struct Settings {
  bool CheckForUpdate = true;
  bool PreloadImages = false;
  std::string Host;
  bool IsProd = false;
  static auto JsonMembers() {
    using namespace engine::json;
    // Fill and OmitWhenEqual go together: a value left out when true must come back as true.
    // PreloadImages needs no fill, as its constructed value is already the omitted one. NotRead
    // makes IsProd output only.
    return members<Settings>(field("CheckForUpdate", &Settings::CheckForUpdate, Fill(true), OmitWhenEqual(true)),
                             field("PreloadImages", &Settings::PreloadImages, OmitWhenEqual(false)),
                             field("Host", &Settings::Host),
                             field("IsProd", &Settings::IsProd, NotRead));
  }
};

TEST(JsonMembers, OmitWhenEqualAndNotRead) {
  Settings s;
  s.IsProd = true;
  // Both omittable members are at their omitted values. The empty Host is still written, since an
  // empty string is not null.
  EXPECT_EQ(js::Write(s), R"({"Host":"","IsProd":true})");
  s.CheckForUpdate = false;
  s.PreloadImages = true;
  EXPECT_EQ(js::Write(s), R"({"CheckForUpdate":false,"PreloadImages":true,"Host":"","IsProd":true})");
  // IsProd in the text is skipped, and a null for the plain std::string Host gives an empty string
  // instead of an error, unlike null for a bool.
  Settings r = js::Read<Settings>(R"({"IsProd":true,"Host":null})");
  EXPECT_TRUE(r.CheckForUpdate);
  EXPECT_FALSE(r.IsProd);  // written, never read back
  EXPECT_EQ(r.Host, "");
}

struct Pushed {
  // Optional in memory yet Required in the table, so an object can exist that may not be written.
  std::optional<std::string> Id;
  std::optional<World> Main;
  static auto JsonMembers() {
    using namespace engine::json;
    return members<Pushed>(field("id", &Pushed::Id, Required), field("main", &Pushed::Main));
  }
};

TEST(JsonMembers, RequiredNullMemberMakesWritingFail) {
  Pushed p;
  try {
    // Id is still empty here, so writing must throw instead of producing a document that Read
    // would refuse.
    js::Write(p);
    FAIL() << "no error";
  } catch (const JsonException& e) {
    EXPECT_EQ(e.path(), "id");
    EXPECT_EQ(e.reason(), "Cannot write a null value for required property 'id'");
  }
  p.Id = "x";
  p.Main = World{};
  // An empty string satisfies Required; only null is refused. World's own table is used for the
  // nested object.
  p.Main->Id = "";
  EXPECT_EQ(js::Write(p), R"({"id":"x","main":{"Id":"","Name":null,"VideoVolume":null,"AppearsAt":0}})");
}

TEST(JsonMembers, MalformedTextGivesAPositionedError) {
  struct Case {
    // Held as std::string because one case is built at run time from 100000 brackets.
    std::string text;
    std::string contains;
  };
  // Column 30 is one past the 29 characters of the cut-off text, and column 12 is the brace
  // standing where "null" needs its last letter. 1e400 is beyond the range of a double. The
  // bracket run must stop at byte 513, the first one past the limit of 512 levels, and not go on
  // to the end.
  const Case cases[] = {
      {R"({"Hash":null,"SizeInBytes":1,)", "line 1, column 30"},
      {R"({"Hash":nul})", "column 12: syntax error"},
      {"", "unexpected end of input"},
      {R"({"Hash":1e400})", "number overflow"},
      {std::string(100000, '['), "nesting deeper than 512 levels at byte 513"},
      {"{\"Hash\":\"\xff\"}", "UTF-8"},
  };
  for (const auto& c : cases) {
    // Cut to 40 characters so that the bracket case does not flood the failure output.
    SCOPED_TRACE(c.text.substr(0, 40));
    try {
      js::Read<Doc>(c.text);
      ADD_FAILURE() << "no error";
    } catch (const JsonException& e) {
      EXPECT_NE(std::string(e.what()).find(c.contains), std::string::npos) << e.what();
    }
  }
  // Deep but allowed nesting inside a free-form member is kept.
  std::string deep = R"({"Hash":null,"SizeInBytes":1,"Extra":)" + std::string(500, '[') + std::string(500, ']') + "}";
  EXPECT_EQ(js::Read<Doc>(deep).Extra.size(), 1u);
}

TEST(JsonMembers, InvalidUtf8InValuesIsReplacedOnWrite) {
  Settings s;
  // The literal is split because a hex escape would otherwise take the "b" as another digit.
  // Writing replaces the bad byte with U+FFFD, the bytes EF BF BD, whereas reading text with such
  // a byte is an error.
  s.Host = "a\xff" "b";
  EXPECT_EQ(js::Write(s), "{\"Host\":\"a\xEF\xBF\xBD" "b\",\"IsProd\":false}");
}

}  // namespace
