/*
 * Turns durations to and from 64-bit tick counts: built from day-to-millisecond parts or from
 * doubles, combined with checked arithmetic, and written to or read from text. A single signed
 * tick count is the whole state, so every route in ends by producing one integer, and each checks
 * the range before storing it. Construction and arithmetic report a bad range by throwing, while
 * parsing returns an empty optional. Text written by ToString can be read back by TryParse to the
 * same tick count, including the lowest value.
 */
#include "engine/json/TimeSpan.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace engine::json {
namespace {

// Scales to ticks and rounds halves away from zero: 1.5 seconds at 10,000,000 ticks each gives
// 15,000,000. The range test must come before the cast, because converting a NaN or an oversized
// double to an integer is undefined.
TimeSpan FromDouble(double value, double ticksPerUnit) {
  const double ticks = std::round(value * ticksPerUnit);
  // 2^63 is exactly representable; anything at or above it does not fit.
  if (!std::isfinite(ticks) || ticks >= 9223372036854775808.0 || ticks < -9223372036854775808.0)
    throw std::out_of_range("TimeSpan value out of range");
  return TimeSpan(static_cast<std::int64_t>(ticks));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1 to maxDigits digits; false when there is none or the value exceeds max.
bool ReadNumber(std::string_view s, std::size_t& i, std::size_t maxDigits, std::int64_t max,
                std::int64_t& out) {
  // The start index tells "no digit read" apart from a plain 0, and it bounds the digit count.
  // Callers pass at most 8 digits, so v cannot overflow before it is compared with max.
  std::size_t start = i;
  std::int64_t v = 0;
  while (i < s.size() && IsDigit(s[i]) && i - start < maxDigits) v = v * 10 + (s[i++] - '0');
  // A digit left over after maxDigits is an error, not the start of the next field: "123" read
  // with maxDigits 2 stops after "12" and fails on the '3'. On failure out keeps its old value,
  // but i may have moved.
  if (i == start || (i < s.size() && IsDigit(s[i])) || v > max) return false;
  out = v;
  return true;
}

}  // namespace

TimeSpan::TimeSpan(std::int64_t days, std::int64_t hours, std::int64_t minutes, std::int64_t seconds,
                   std::int64_t milliseconds) {
  std::int64_t t = 0, part = 0;
  // The || chain stops at the first overflow, and ticks_ is set only once every step has passed.
  // Parts may be negative or exceed their usual range: 25 hours becomes one day and one hour.
  bool o = __builtin_mul_overflow(days, TicksPerDay, &part) || __builtin_add_overflow(t, part, &t) ||
           __builtin_mul_overflow(hours, TicksPerHour, &part) || __builtin_add_overflow(t, part, &t) ||
           __builtin_mul_overflow(minutes, TicksPerMinute, &part) || __builtin_add_overflow(t, part, &t) ||
           __builtin_mul_overflow(seconds, TicksPerSecond, &part) || __builtin_add_overflow(t, part, &t) ||
           __builtin_mul_overflow(milliseconds, TicksPerMillisecond, &part) ||
           __builtin_add_overflow(t, part, &t);
  if (o) throw std::out_of_range("TimeSpan value out of range");
  ticks_ = t;
}

TimeSpan TimeSpan::FromSeconds(double seconds) { return FromDouble(seconds, TicksPerSecond); }
TimeSpan TimeSpan::FromMilliseconds(double ms) { return FromDouble(ms, TicksPerMillisecond); }

TimeSpan TimeSpan::operator+(TimeSpan other) const {
  std::int64_t r = 0;
  if (__builtin_add_overflow(ticks_, other.ticks_, &r)) throw std::overflow_error("TimeSpan overflowed");
  return TimeSpan(r);
}
TimeSpan TimeSpan::operator-(TimeSpan other) const {
  std::int64_t r = 0;
  if (__builtin_sub_overflow(ticks_, other.ticks_, &r)) throw std::overflow_error("TimeSpan overflowed");
  return TimeSpan(r);
}
TimeSpan TimeSpan::operator-() const {
  // The lowest value has no positive counterpart in 64 bits, so negating it would overflow.
  if (ticks_ == INT64_MIN) throw std::overflow_error("TimeSpan overflowed");
  return TimeSpan(-ticks_);
}

std::string TimeSpan::ToString() const {
  // Work on the magnitude as unsigned so that MinValue has one too.
  const bool negative = ticks_ < 0;
  // Negating after the conversion to unsigned is well defined and gives 2^63 for the lowest value.
  const std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(ticks_) : static_cast<std::uint64_t>(ticks_);
  const std::uint64_t days = m / TicksPerDay;
  const std::uint64_t rest = m % TicksPerDay;
  const unsigned hours = static_cast<unsigned>(rest / TicksPerHour);
  const unsigned minutes = static_cast<unsigned>(rest / TicksPerMinute % 60);
  const unsigned seconds = static_cast<unsigned>(rest / TicksPerSecond % 60);
  // Ticks below one second, 0 to 9,999,999. One millisecond is 10,000 ticks and prints as
  // ".0010000"; the zero padding keeps the digits at their decimal places.
  const unsigned fraction = static_cast<unsigned>(rest % TicksPerSecond);
  std::string out;
  if (negative) out += '-';
  if (days != 0) {
    out += std::to_string(days);
    out += '.';
  }
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", hours, minutes, seconds);
  out.append(buf, static_cast<std::size_t>(n));
  if (fraction != 0) {
    n = std::snprintf(buf, sizeof buf, ".%07u", fraction);
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

std::optional<TimeSpan> TimeSpan::TryParse(std::string_view s) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  std::size_t i = 0;
  const bool negative = i < s.size() && s[i] == '-';
  if (negative) ++i;
  constexpr std::int64_t maxDays = INT64_MAX / TicksPerDay;  // 10675199
  std::int64_t first = 0;
  // The first number is days or hours depending on what follows: "5" is five days, "5:30" is five
  // hours thirty, "1.12:00" is one day twelve hours. It is read with the wider day limit and held
  // to 23 later if it proves to be hours.
  if (!ReadNumber(s, i, 8, maxDays, first)) return std::nullopt;
  std::int64_t days = 0, hours = 0, minutes = 0, seconds = 0, fraction = 0;
  if (i == s.size()) {
    days = first;  // "[-]d"
  } else {
    if (s[i] == '.') {
      days = first;
      ++i;
      if (!ReadNumber(s, i, 2, 23, hours)) return std::nullopt;
    } else {
      if (first > 23) return std::nullopt;
      hours = first;
    }
    if (i >= s.size() || s[i] != ':') return std::nullopt;
    ++i;
    if (!ReadNumber(s, i, 2, 59, minutes)) return std::nullopt;
    if (i < s.size() && s[i] == ':') {
      ++i;
      if (!ReadNumber(s, i, 2, 59, seconds)) return std::nullopt;
      if (i < s.size() && s[i] == '.') {
        ++i;
        std::size_t start = i;
        while (i < s.size() && IsDigit(s[i]) && i - start < 7) fraction = fraction * 10 + (s[i++] - '0');
        if (i == start || (i < s.size() && IsDigit(s[i]))) return std::nullopt;
        // Pads the fraction to seven digits so it counts ticks: ".5" reads as 5 and is multiplied
        // by ten six times, giving 5,000,000.
        for (std::size_t k = i - start; k < 7; ++k) fraction *= 10;
      }
    }
    if (i != s.size()) return std::nullopt;
  }
  // Summed with the sign applied so that MinValue parses too.
  const std::int64_t sign = negative ? -1 : 1;
  std::int64_t t = 0;
  const std::int64_t part =
      sign * (hours * TicksPerHour + minutes * TicksPerMinute + seconds * TicksPerSecond + fraction);
  // The lowest value's magnitude is one more than INT64_MAX, so building a positive total and
  // negating it would reject "-10675199.02:48:05.4775808". The day limit keeps the product in
  // range; the addition can still overflow on the last day.
  if (__builtin_mul_overflow(sign * days, TicksPerDay, &t) || __builtin_add_overflow(t, part, &t))
    return std::nullopt;
  return TimeSpan(t);
}

}  // namespace engine::json
