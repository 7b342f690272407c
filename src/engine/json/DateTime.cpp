/*
 * Keeps a date as one tick count plus a kind, and works out year, month and day on demand by
 * converting whole days to a calendar date. Values built from fields go the other way, through
 * FromParts, which TryParseIso also uses after splitting the text. Ticks must stay between 0 and
 * MaxTicks: the public constructor checks this itself, while callers of the private three-argument
 * one must have made sure of it beforehand. Out-of-range input throws std::out_of_range, except in
 * TryParseIso, which returns nothing.
 */
#include "engine/json/DateTime.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace engine::json {
namespace {

constexpr std::int64_t TicksPerDay = TimeSpan::TicksPerDay;
// Ticks count from year 1 but the two calendar functions count from 1970, so this is added or
// subtracted whenever days pass between them.
constexpr std::int64_t DaysTo1970 = 719'162;  // from 0001-01-01

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February therefore
  // belong to the year before.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down and keep yoe
  // within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March; the 153/5 step yields the days before each month: 0 for March, 31 for
  // April, 61 for May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the year is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
  // 719468 gives 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  int year;
  unsigned month, day;
};

// The inverse of DaysFromCivil, with the same March-based years and 400-year eras.
constexpr Civil CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. On an era's last day, 146096 - 100 + 4 - 1 =
  // 145999 gives year 399; without the last term it would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February go back to the calendar year they were moved out of.
  return {static_cast<int>(y + (m <= 2)), m, d};
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month must be 1 to 12, because it indexes the table directly.
unsigned DaysInMonth(int y, unsigned m) {
  static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Ticks are never negative, so the truncating division gives the day the time falls in.
Civil CivilOf(std::int64_t ticks) { return CivilFromDays(ticks / TicksPerDay - DaysTo1970); }

bool InRange(std::int64_t ticks) { return ticks >= 0 && ticks <= DateTime::MaxTicks; }

DateTime AddDouble(const DateTime& d, double value, double ticksPerUnit) {
  const double ticks = std::round(value * ticksPerUnit);
  // NaN, infinity and huge values must be stopped before the cast, where they would be undefined
  // behaviour. The exact limit is left to AddTicks, since MaxTicks is rounded when held as a
  // double.
  if (!std::isfinite(ticks) || std::fabs(ticks) > static_cast<double>(DateTime::MaxTicks))
    throw std::out_of_range("DateTime value out of range");
  return d.AddTicks(static_cast<std::int64_t>(ticks));
}

// Reads exactly n digits at i. On failure neither i nor out changes.
bool Digits(std::string_view s, std::size_t& i, std::size_t n, int& out) {
  if (i + n > s.size()) return false;
  int v = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const char c = s[i + k];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  i += n;
  out = v;
  return true;
}

}  // namespace

DateTime::DateTime(std::int64_t ticks, DateTimeKind kind) : ticks_(ticks), kind_(kind) {
  if (!InRange(ticks)) throw std::out_of_range("DateTime ticks out of range");
}

DateTime DateTime::FromParts(int year, int month, int day, int hour, int minute, int second,
                             std::int64_t fractionTicks, DateTimeKind kind) {
  // The order matters: year and month are checked before DaysInMonth uses them. A second of 60 or
  // an hour of 24 is refused.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      static_cast<unsigned>(day) > DaysInMonth(year, static_cast<unsigned>(month)) || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || fractionTicks < 0 ||
      fractionTicks >= TicksPerSecond)
    throw std::out_of_range("DateTime parts out of range");
  const std::int64_t days =
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + DaysTo1970;
  // The checked fields cannot add up to more than MaxTicks, so the unchecked constructor is
  // enough.
  return DateTime(days * TicksPerDay + hour * TimeSpan::TicksPerHour + minute * TimeSpan::TicksPerMinute +
                      second * TicksPerSecond + fractionTicks,
                  kind, 0);
}

DateTime DateTime::FromUnixSeconds(std::int64_t seconds) {
  // The limits are in seconds so that the test comes before the multiplication, which could
  // otherwise overflow. They are -62135596800 and 253402300799.
  constexpr std::int64_t lo = -UnixEpochTicks / TicksPerSecond, hi = (MaxTicks - UnixEpochTicks) / TicksPerSecond;
  if (seconds < lo || seconds > hi) throw std::out_of_range("Unix time out of range");
  return DateTime(UnixEpochTicks + seconds * TicksPerSecond, DateTimeKind::Utc);
}

DateTime DateTime::FromUnixMilliseconds(std::int64_t ms) {
  constexpr std::int64_t tpm = TimeSpan::TicksPerMillisecond;
  constexpr std::int64_t lo = -UnixEpochTicks / tpm, hi = (MaxTicks - UnixEpochTicks) / tpm;
  if (ms < lo || ms > hi) throw std::out_of_range("Unix time out of range");
  return DateTime(UnixEpochTicks + ms * tpm, DateTimeKind::Utc);
}

DateTime DateTime::FromTimePoint(std::chrono::system_clock::time_point tp) {
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
  const auto since = std::chrono::duration_cast<Ticks>(tp.time_since_epoch()).count();
  std::int64_t t;
  // The sum may overflow for a clock with a wide range, so that is tested along with the date
  // limits.
  if (__builtin_add_overflow(since, UnixEpochTicks, &t) || !InRange(t))
    throw std::out_of_range("time point out of DateTime range");
  return DateTime(t, DateTimeKind::Utc);
}

// The kind is not consulted: an Unspecified value is taken as UTC.
std::chrono::system_clock::time_point DateTime::ToTimePoint() const {
  using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(Ticks(ticks_ - UnixEpochTicks)));
}

int DateTime::Year() const { return CivilOf(ticks_).year; }
int DateTime::Month() const { return static_cast<int>(CivilOf(ticks_).month); }
int DateTime::Day() const { return static_cast<int>(CivilOf(ticks_).day); }

// Half a second before 1970 gives 0, not -1.
std::int64_t DateTime::ToUnixSeconds() const { return (ticks_ - UnixEpochTicks) / TicksPerSecond; }
std::int64_t DateTime::ToUnixMilliseconds() const {
  return (ticks_ - UnixEpochTicks) / TimeSpan::TicksPerMillisecond;
}

DateTime DateTime::AddTicks(std::int64_t ticks) const {
  std::int64_t t;
  // The argument can be any 64-bit value, so overflow is caught before the range test. The result
  // keeps this date's kind.
  if (__builtin_add_overflow(ticks_, ticks, &t) || !InRange(t))
    throw std::out_of_range("DateTime value out of range");
  return DateTime(t, kind_, 0);
}
DateTime DateTime::AddSeconds(double s) const { return AddDouble(*this, s, TicksPerSecond); }
DateTime DateTime::AddMilliseconds(double ms) const {
  return AddDouble(*this, ms, TimeSpan::TicksPerMillisecond);
}
DateTime DateTime::AddDays(double d) const { return AddDouble(*this, d, TicksPerDay); }

std::string DateTime::ToIsoString() const {
  const Civil c = CivilOf(ticks_);
  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", c.year, c.month, c.day, Hour(),
                        Minute(), Second());
  std::string out(buf, static_cast<std::size_t>(n));
  unsigned fraction = static_cast<unsigned>(ticks_ % TicksPerSecond);
  // Padding to seven digits keeps the place value: 500 ticks print as ".0000500" and are cut to
  // ".00005". A nonzero fraction also guarantees the trimming stops before the point.
  if (fraction != 0) {
    n = std::snprintf(buf, sizeof buf, ".%07u", fraction);
    std::string f(buf, static_cast<std::size_t>(n));
    while (f.back() == '0') f.pop_back();
    out += f;
  }
  if (kind_ == DateTimeKind::Utc) out += 'Z';
  return out;
}

std::optional<DateTime> DateTime::TryParseIso(std::string_view s) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  std::size_t i = 0;
  int year, month, day, hour = 0, minute = 0, second = 0;
  std::int64_t fraction = 0;
  // Short-circuiting keeps this in bounds: the length is tested before s[i++] reads a separator,
  // and Digits tests its own.
  if (!Digits(s, i, 4, year) || i >= s.size() || s[i++] != '-' || !Digits(s, i, 2, month) ||
      i >= s.size() || s[i++] != '-' || !Digits(s, i, 2, day))
    return std::nullopt;
  DateTimeKind kind = DateTimeKind::Unspecified;
  std::int64_t offsetTicks = 0;
  if (i < s.size()) {
    if (s[i] != 'T' && s[i] != 't' && s[i] != ' ') return std::nullopt;
    ++i;
    if (!Digits(s, i, 2, hour) || i >= s.size() || s[i++] != ':' || !Digits(s, i, 2, minute))
      return std::nullopt;
    if (i < s.size() && s[i] == ':') {
      ++i;
      if (!Digits(s, i, 2, second)) return std::nullopt;
      if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        ++i;
        const std::size_t start = i;
        // The scale drops tenfold before each digit is added, so ".25" gives 2,000,000 + 500,000
        // ticks. The seventh digit counts single ticks.
        std::int64_t scale = TicksPerSecond;
        // Digits past the seventh are below one tick: cut.
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
          if (scale > 1) {
            scale /= 10;
            fraction += (s[i] - '0') * scale;
          }
          ++i;
        }
        if (i == start) return std::nullopt;
      }
    }
    if (i < s.size()) {
      if (s[i] == 'Z' || s[i] == 'z') {
        ++i;
        kind = DateTimeKind::Utc;
      } else if (s[i] == '+' || s[i] == '-') {
        const bool negative = s[i++] == '-';
        int oh, om = 0;
        if (!Digits(s, i, 2, oh)) return std::nullopt;
        if (i < s.size() && s[i] == ':') ++i;
        // Minutes may be left out, and the colon too: "+05", "+05:30" and "+0530" are all read.
        if (i < s.size() && !Digits(s, i, 2, om)) return std::nullopt;
        if (oh > 23 || om > 59) return std::nullopt;
        offsetTicks = (oh * TimeSpan::TicksPerHour + om * TimeSpan::TicksPerMinute) * (negative ? -1 : 1);
        kind = DateTimeKind::Utc;
      }
      if (i != s.size()) return std::nullopt;
    }
  }
  try {
    // FromParts throws for a date such as 30 February, which the handler below turns into an empty
    // result.
    DateTime local = FromParts(year, month, day, hour, minute, second, fraction, kind);
    if (offsetTicks == 0) return local;
    // Local time is ahead of UTC by the offset, so it is subtracted: 01:00 at +02:00 becomes 23:00
    // of the day before.
    std::int64_t t = local.ticks_ - offsetTicks;
    // An offset can push a valid local time past either end, as with 0001-01-01T00:00:00+01:00.
    if (!InRange(t)) return std::nullopt;
    return DateTime(t, DateTimeKind::Utc, 0);
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

}  // namespace engine::json
