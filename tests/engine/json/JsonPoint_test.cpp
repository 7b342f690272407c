// Points as "x,y,z" strings or {X,Y,Z} objects, and numbers in general,
// read and written the same whatever the process locale.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <optional>
#include <string>
#include <system_error>

#include <unistd.h>

#include "engine/json/Json.h"

namespace {

using engine::json::Json;
using engine::json::JsonException;
namespace js = engine::json;

// Runs XyzConverter and the number functions under comma-decimal locales, where locale-aware
// formatting would turn 0.5 into "0,5" and break the "x,y,z" form. The converter is attached in
// two ways, by an alias inside the point type and by an option on a single member, and both must
// behave alike. The fixture finds a usable C locale once for the suite, then installs it with a
// C++ one around each test. Tests then cover accepted forms, refused strings, the output format
// and plain document numbers.
struct Point3D {
  double X = 0, Y = 0, Z = 0;
  using JsonConverter = engine::json::XyzConverter;
};

struct Tag {
  std::optional<Point3D> Position;
  double Volume = 1;
  static auto JsonMembers() {
    using namespace engine::json;
    return members<Tag>(field("Position", &Tag::Position), field("Volume", &Tag::Volume));
  }
};

// A plain point type, converted per member.
struct Vec {
  // Carries no converter alias, so the conversion has to come from the member entry in Holder.
  double X, Y, Z;
};
struct Holder {
  std::optional<Vec> Hook;
  static auto JsonMembers() {
    using namespace engine::json;
    return members<Holder>(field("HookPoint", &Holder::Hook, Converter<XyzConverter>));
  }
};

struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // Grouping sizes are character values, not digits: "\3" means groups of three, so 1234.5 prints
  // as 1.234,5.
  std::string do_grouping() const override { return "\3"; }
};

// Switches the C and C++ locales to comma-decimal ones for the test.
class JsonPoint : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Only the name is kept; the process is back in the "C" locale until SetUp runs.
    cLocale_ = TrySetCommaLocale();
    if (!cLocale_) std::fprintf(stderr, "note: no comma-decimal C locale; testing the C++ locale only\n");
  }
  void SetUp() override {
    if (cLocale_) std::setlocale(LC_ALL, cLocale_->c_str());
    // The locale takes ownership of the facet and deletes it with its last reference.
    std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    if (cLocale_) {
      char buf[16];
      // Proves that the C locale really took effect; without it the tests could pass under "C" and
      // show nothing.
      std::snprintf(buf, sizeof buf, "%.1f", 0.5);
      ASSERT_STREQ(buf, "0,5");
    }
  }
  void TearDown() override {
    // Both locales are process-wide, so both are put back for whatever test runs next.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
  }

  static std::optional<std::string> TrySetCommaLocale() {
    // setlocale returns null for a name that is not installed, and the first one that works is
    // used.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
      if (std::setlocale(LC_ALL, name)) return Restore(name);
    // Compile one from the locale sources into the test output folder.
    const std::string dir = std::string(MORVEL_TEST_OUTPUT_DIR) + "/locales";
    std::filesystem::create_directories(dir);
    const std::string target = dir + "/de_DE.UTF-8";
    // LC_NUMERIC marks a finished locale, so later runs reuse the compiled folder.
    if (!std::filesystem::exists(target + "/LC_NUMERIC")) {
      // Built aside and renamed, as test processes may run side by side.
      const std::string tmp = target + ".tmp" + std::to_string(getpid());
      const std::string cmd = "localedef -i de_DE -f UTF-8 '" + tmp + "' >/dev/null 2>&1";
      const int rc = std::system(cmd.c_str());
      std::error_code ec;
      // The exit code alone does not decide, as localedef can report failure and still leave
      // output. The error code overload keeps a rename that loses to another process from
      // throwing; the check after the cleanup then accepts that process's copy.
      if (rc == 0 || std::filesystem::exists(tmp + "/LC_NUMERIC")) std::filesystem::rename(tmp, target, ec);
      std::filesystem::remove_all(tmp, ec);
      if (!std::filesystem::exists(target + "/LC_NUMERIC")) return std::nullopt;
    }
    // Must be set before setlocale looks the name up, and it stays set because SetUp looks it up
    // again for each test.
    setenv("LOCPATH", dir.c_str(), 1);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) return Restore("de_DE.UTF-8");
    return std::nullopt;
  }
  static std::string Restore(const char* name) {
    std::setlocale(LC_ALL, "C");
    return name;
  }
  static inline std::optional<std::string> cLocale_;
};

TEST_F(JsonPoint, StringAndObjectForms) {
  struct Case {
    Json token;
    std::optional<Point3D> expected;
    Json written;
  };
  // Strings need three leading numbers, and whatever follows the third is ignored, even "x".
  // Objects match names in any case and accept numbers as text, but a missing or unusable
  // coordinate gives an empty point, not an error. 1e-400 underflows to 0.
  const Case cases[] = {
      {"10,20.5,-3", Point3D{10, 20.5, -3}, "10,20.5,-3"},
      {" 1.5 , +2,-3e2", Point3D{1.5, 2, -300}, "1.5,2,-300"},
      {"1,2,3,4", Point3D{1, 2, 3}, "1,2,3"},
      {"1,2,3,x", Point3D{1, 2, 3}, "1,2,3"},
      {"1e-400,0,0", Point3D{0, 0, 0}, "0,0,0"},
      {Json{{"X", 1}, {"Y", 2}, {"Z", 3}}, Point3D{1, 2, 3}, "1,2,3"},
      {Json{{"x", "1.25"}, {"y", " 2 "}, {"Z", -0.5}, {"W", 9}}, Point3D{1.25, 2, -0.5}, "1.25,2,-0.5"},
      {Json{{"X", 1}, {"Y", 2}}, std::nullopt, nullptr},
      {Json{{"X", 1}, {"Y", 2}, {"Z", "1,5"}}, std::nullopt, nullptr},
      {Json{{"X", 1}, {"Y", 2}, {"Z", true}}, std::nullopt, nullptr},
      {Json{{"X", 1}, {"Y", 2}, {"Z", nullptr}}, std::nullopt, nullptr},
      {nullptr, std::nullopt, nullptr},
      {5, std::nullopt, nullptr},
      {Json::array({1, 2, 3}), std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token.dump());
    Tag t = js::FromJson<Tag>(Json{{"Position", c.token}});
    ASSERT_EQ(t.Position.has_value(), c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(t.Position->X, c.expected->X);
      EXPECT_EQ(t.Position->Y, c.expected->Y);
      EXPECT_EQ(t.Position->Z, c.expected->Z);
    }
    // Output is the string form whichever form was read, and null for an empty point.
    EXPECT_EQ(js::ToJson(t)["Position"], c.written);
    Holder h = js::FromJson<Holder>(Json{{"HookPoint", c.token}});
    EXPECT_EQ(js::ToJson(h)["HookPoint"], c.written);
  }
}

TEST_F(JsonPoint, MalformedStringsFailTheRead) {
  // Unlike a bad object, a bad string throws. Too few parts, a blank part, hex and a doubled sign
  // are refused, and so is 1e400, though the tiny 1e-400 is taken as 0.
  for (const char* text : {"1,2", "1,a,3", "", "1,,3", "1;2;3", "1,2,1e400", "0x10,1,2", "++1,2,3"}) {
    SCOPED_TRACE(text);
    try {
      js::FromJson<Tag>(Json{{"Position", text}});
      ADD_FAILURE() << "no error";
    } catch (const JsonException& e) {
      EXPECT_EQ(e.path(), "Position");
    }
  }
}

TEST_F(JsonPoint, WritingUsesTheInvariantGeneralFormat) {
  struct Case {
    double v;
    const char* text;
  };
  // At most 15 significant digits are kept, so 0.1 + 0.2 becomes "0.3". Small values switch to an
  // exponent between 0.0001 and 0.00001; large ones do so at 1e15, while the 15-digit integer
  // stays plain. Negative zero loses its sign.
  const Case cases[] = {
      {0.5, "0.5"},       {-2, "-2"},           {0.00001, "1E-05"},     {0.0001, "0.0001"},
      {1e20, "1E+20"},    {1e15, "1E+15"},      {123456789012345, "123456789012345"},
      {0.1 + 0.2, "0.3"}, {1.0 / 3, "0.333333333333333"}, {-1.5e-300, "-1.5E-300"},
      {-0.0, "0"},        {123456789012345678.0, "1.23456789012346E+17"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(js::FormatInvariant(c.v), c.text);
    auto parsed = js::ParseInvariant(c.text);
    ASSERT_TRUE(parsed);
    // The text is what must survive, not the value: "0.3" reads back as a slightly different
    // double from 0.1 + 0.2.
    EXPECT_EQ(js::FormatInvariant(*parsed), c.text);
  }
  EXPECT_EQ(js::FormatXyz(0.5, 0, -2), "0.5,0,-2");
  Tag t;
  t.Position = Point3D{0.00001, 0, 0};
  EXPECT_EQ(js::ToJson(t)["Position"], "1E-05,0,0");
}

TEST_F(JsonPoint, DocumentNumbersIgnoreTheLocale) {
  // Volume comes first in the text but second in the output, which follows the member table.
  Tag t = js::Read<Tag>(R"({"Volume":0.25,"Position":"0.5,1.5,2.5"})");
  EXPECT_EQ(t.Volume, 0.25);
  EXPECT_EQ(js::Write(t), R"({"Position":"0.5,1.5,2.5","Volume":0.25})");
  EXPECT_EQ(js::Write(1.5f), "1.5");
  EXPECT_EQ(js::FromJson<float>(js::Parse("2.75")), 2.75f);
}

}  // namespace
