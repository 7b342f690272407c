// Dates (ISO 8601 and Unix seconds) and time spans.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/json/Json.h"

namespace {

using engine::json::DateTime;
using engine::json::DateTimeKind;
using engine::json::Json;
using engine::json::JsonException;
using engine::json::TimeSpan;
namespace js = engine::json;

// Each row is read, compared by ticks and by kind, then written. A tick is 100 ns, so ".5" is
// 5000000 ticks and digits past the seventh are cut off.
TEST(JsonTime, IsoDatesReadAndWriteBack) {
  struct Case {
    const char* text;
    DateTime expected;
    const char* written;
  };
  // Offsets are folded into UTC: 07:06:07+02:00 becomes 05:06:07Z, and 23:36:07-05:30 on the 3rd
  // becomes 05:06:07Z on the 4th. A text without a zone keeps the default kind and is written
  // without a suffix, a missing time means midnight, and trailing zeros of the fraction are
  // dropped, so ".120" comes back as ".12".
  const Case cases[] = {
      {"2021-03-04T05:06:07.1234567Z", DateTime::FromParts(2021, 3, 4, 5, 6, 7, 1234567, DateTimeKind::Utc),
       "2021-03-04T05:06:07.1234567Z"},
      {"2021-03-04T05:06:07", DateTime::FromParts(2021, 3, 4, 5, 6, 7), "2021-03-04T05:06:07"},
      {"2021-03-04T05:06:07.5Z", DateTime::FromParts(2021, 3, 4, 5, 6, 7, 5000000, DateTimeKind::Utc),
       "2021-03-04T05:06:07.5Z"},
      {"2021-03-04T07:06:07.120+02:00", DateTime::FromParts(2021, 3, 4, 5, 6, 7, 1200000, DateTimeKind::Utc),
       "2021-03-04T05:06:07.12Z"},
      {"2021-03-03T23:36:07-05:30", DateTime::FromParts(2021, 3, 4, 5, 6, 7, 0, DateTimeKind::Utc),
       "2021-03-04T05:06:07Z"},
      {"2021-03-04T05:06:07.123456789Z", DateTime::FromParts(2021, 3, 4, 5, 6, 7, 1234567, DateTimeKind::Utc),
       "2021-03-04T05:06:07.1234567Z"},
      {"2021-03-04", DateTime::FromParts(2021, 3, 4), "2021-03-04T00:00:00"},
      {"2024-02-29T00:00Z", DateTime::FromParts(2024, 2, 29, 0, 0, 0, 0, DateTimeKind::Utc), "2024-02-29T00:00:00Z"},
      {"0001-01-01T00:00:00", DateTime(), "0001-01-01T00:00:00"},
      {"9999-12-31T23:59:59.9999999", DateTime::MaxValue(), "9999-12-31T23:59:59.9999999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DateTime d = js::FromJson<DateTime>(c.text);
    EXPECT_EQ(d.Ticks(), c.expected.Ticks());
    // Ticks alone would not tell "05:06:07" from "05:06:07Z", so the kind is checked separately.
    EXPECT_EQ(d.Kind(), c.expected.Kind());
    EXPECT_EQ(js::ToJson(d), c.written);
  }
}

// Besides bad syntax this covers dates that do not exist, such as 29 February 2021, and offsets
// that push a valid local time out of range: 0001-01-01T00:00:00+01:00 would lie an hour before
// the first date.
TEST(JsonTime, MalformedDatesFail) {
  for (const char* text : {"2021-02-29T00:00:00", "2021-13-01", "2021-03-04T24:00:00", "2021-03-04T05:60:00",
                           "2021-03-04T05:06:07Zjunk", "21-03-04", "2021-03-04T05", "2021-03-04T05:06:07.Z",
                           "0001-01-01T00:00:00+01:00", "9999-12-31T23:59:59-01:00", "now", ""}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(DateTime::TryParseIso(text));
    EXPECT_THROW(js::FromJson<DateTime>(text), JsonException);
  }
  // A number is not taken as a date unless the field names the Unix converter. Null is refused
  // too, except where the target is optional.
  EXPECT_THROW(js::FromJson<DateTime>(1600000000), JsonException);
  EXPECT_THROW(js::FromJson<DateTime>(nullptr), JsonException);
  EXPECT_FALSE(js::FromJson<std::optional<DateTime>>(nullptr));
}

TEST(JsonTime, DateArithmetic) {
  DateTime d = DateTime::FromParts(2020, 9, 13, 12, 26, 40, 0, DateTimeKind::Utc);
  EXPECT_EQ(d.ToUnixSeconds(), 1600000000);
  EXPECT_EQ(DateTime::FromUnixSeconds(1600000000), d);
  EXPECT_EQ(d.AddSeconds(1.5).ToIsoString(), "2020-09-13T12:26:41.5Z");
  EXPECT_EQ((d.AddSeconds(90) - d).TotalSeconds(), 90);
  EXPECT_LT(d, d.AddTicks(1));
  // 9999999 ticks is one short of a full second, so truncation has to come back to d.
  EXPECT_EQ(d.AddTicks(9999999).TruncatedToSeconds(), d);
  EXPECT_EQ(d.Year(), 2020);
  EXPECT_EQ(d.Month(), 9);
  EXPECT_EQ(d.Day(), 13);
  EXPECT_EQ(d.Hour(), 12);
  // Dates before 1970 truncate toward zero.
  EXPECT_EQ(DateTime::UnixEpoch().AddMilliseconds(-500).ToUnixSeconds(), 0);
  // A default DateTime is 0001-01-01T00:00:00, which lies this many seconds before 1970.
  EXPECT_EQ(DateTime().ToUnixSeconds(), -62135596800);
  EXPECT_EQ(DateTime::FromTimePoint(d.ToTimePoint()), d);
  // Arithmetic that leaves the range from year 1 to year 9999 throws rather than wrapping.
  EXPECT_THROW(DateTime::MaxValue().AddTicks(1), std::out_of_range);
  EXPECT_THROW(DateTime().AddSeconds(-1), std::out_of_range);
  EXPECT_THROW(DateTime::FromParts(2021, 2, 29), std::out_of_range);
}

// Two fields of the same C++ type with different JSON forms: the converter is attached to the one
// field, so "_ts" is an integer while ChangedDate stays ISO text.
struct Document {
  std::optional<std::string> Id;
  DateTime Timestamp;
  DateTime ChangedDate;
  static auto JsonMembers() {
    using namespace engine::json;
    return members<Document>(field("id", &Document::Id),
                             field("_ts", &Document::Timestamp, Converter<UnixDateTimeConverter>),
                             field("ChangedDate", &Document::ChangedDate));
  }
};

TEST(JsonTime, UnixTimeStamps) {
  // Missing keys are no error here, as no field is Required. The members keep their defaults, and
  // the default date goes out as its Unix value.
  Document absent = js::Read<Document>("{}");
  EXPECT_EQ(js::Write(absent), R"({"id":null,"_ts":-62135596800,"ChangedDate":"0001-01-01T00:00:00"})");
  Document d = js::Read<Document>(R"({"_ts":1600000000})");
  EXPECT_EQ(d.Timestamp.ToIsoString(), "2020-09-13T12:26:40Z");
  EXPECT_EQ(js::ToJson(d)["_ts"], 1600000000);
  // The lowest time stamp accepted. One second less is refused in the table below.
  EXPECT_EQ(js::Read<Document>(R"({"_ts":-62135596800})").Timestamp, DateTime());
  struct Case {
    const char* json;
    const char* message;
  };
  // The messages start with the key that failed. 1600000000.0 is refused although its value is
  // whole, because only JSON integers count. The last row is the largest unsigned 64-bit value,
  // which must be reported as written instead of wrapping to -1.
  const Case cases[] = {
      {R"({"_ts":"1600000000"})", "_ts: expected integer Unix time stamp, got string"},
      {R"({"_ts":null})", "_ts: expected integer Unix time stamp, got null"},
      {R"({"_ts":1600000000.0})", "_ts: expected integer Unix time stamp, got number"},
      {R"({"_ts":-62135596801})", "_ts: Unix time stamp -62135596801 is outside the date range"},
      {R"({"_ts":18446744073709551615})", "_ts: Unix time stamp 18446744073709551615 is outside the date range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      js::Read<Document>(c.json);
      ADD_FAILURE() << "no error";
    } catch (const JsonException& e) {
      // The exact text is compared, so rewording a message in the converter means changing this
      // table as well.
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// The text form is an optional sign, optional days with a dot, hours, minutes, then optional
// seconds and fraction. A lone number means days, and surrounding blanks are ignored.
TEST(JsonTime, TimeSpansWithSignDaysAndFractions) {
  struct Case {
    const char* text;
    std::int64_t ticks;
    const char* written;
  };
  constexpr std::int64_t S = TimeSpan::TicksPerSecond, M = TimeSpan::TicksPerMinute, H = TimeSpan::TicksPerHour,
                         D = TimeSpan::TicksPerDay;
  // The sign applies to the whole value, so "-1.02:03:04.5" is minus the full sum. Unlike dates, a
  // fraction is written with seven digits. The last row is INT64_MIN, whose magnitude is one more
  // than INT64_MAX, so parsing a positive value and negating it afterwards would overflow.
  const Case cases[] = {
      {"00:00:00", 0, "00:00:00"},
      {"01:02:03", H + 2 * M + 3 * S, "01:02:03"},
      {"1.02:03:04.1234567", D + 2 * H + 3 * M + 4 * S + 1234567, "1.02:03:04.1234567"},
      {"-1.02:03:04.5", -(D + 2 * H + 3 * M + 4 * S + 5000000), "-1.02:03:04.5000000"},
      {"-00:00:00.0000001", -1, "-00:00:00.0000001"},
      {" 12:30 ", 12 * H + 30 * M, "12:30:00"},
      {"3", 3 * D, "3.00:00:00"},
      {"10675199.02:48:05.4775807", INT64_MAX, "10675199.02:48:05.4775807"},
      {"-10675199.02:48:05.4775807", -INT64_MAX, "-10675199.02:48:05.4775807"},
      {"-10675199.02:48:05.4775808", INT64_MIN, "-10675199.02:48:05.4775808"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TimeSpan t = js::FromJson<TimeSpan>(c.text);
    EXPECT_EQ(t.Ticks(), c.ticks);
    EXPECT_EQ(js::ToJson(t), c.written);
    // The normalised text must itself parse to the same span, for instance "3.00:00:00" as well as
    // "3".
    EXPECT_EQ(TimeSpan::TryParse(c.written), t);
  }
  // Hours stop at 23 and minutes and seconds at 59, since larger amounts belong in the next unit.
  // Eight fraction digits are refused here, whereas dates cut them off.
  // "10675199.02:48:05.4775808" is one tick over the positive limit, though it is valid with a
  // minus sign.
  for (const char* text : {"24:00:00", "00:60:00", "00:00:60", "00:00:00.12345678", "1.", ".5", "1:2:3:4", "--1",
                           "10675199.02:48:05.4775808", "99999999.00:00:00", "1:", "", "abc"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(TimeSpan::TryParse(text));
    EXPECT_THROW(js::FromJson<TimeSpan>(text), JsonException);
  }
  EXPECT_THROW(js::FromJson<TimeSpan>(5), JsonException);
  EXPECT_FALSE(js::FromJson<std::optional<TimeSpan>>(nullptr));
}

TEST(JsonTime, TimeSpanArithmetic) {
  // b is one minute and 250 ms, or 60250 ms. Adding 1500 gives 61750, and a - b is -58750 ms.
  TimeSpan a = TimeSpan::FromSeconds(1.5), b(0, 0, 1, 0, 250);
  EXPECT_EQ((a + b).TotalMilliseconds(), 61750);
  EXPECT_EQ((a - b).ToString(), "-00:00:58.7500000");
  // Components carry the sign of the span: -1.5 seconds has a seconds part of -1.
  EXPECT_EQ((-a).Seconds(), -1);
  EXPECT_EQ(TimeSpan(2, 3, 4, 5).Days(), 2);
  // Ticks are a signed 64-bit count, so passing either end throws. The minimum has no positive
  // counterpart, which is why negating it throws too.
  EXPECT_THROW(TimeSpan::MaxValue() + TimeSpan(1), std::overflow_error);
  EXPECT_THROW(-TimeSpan::MinValue(), std::overflow_error);
  EXPECT_THROW(TimeSpan::FromSeconds(1e300), std::out_of_range);
}

}  // namespace
