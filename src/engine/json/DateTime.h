#pragma once
// A calendar date and time in 100-nanosecond ticks since 0001-01-01T00:00:00,
// the form every date member of the documents takes.
#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/json/TimeSpan.h"

namespace engine::json {

// Utc: the value is a UTC time and is written with "Z". Unspecified: read
// without a zone (or never set) and written without one.
enum class DateTimeKind : std::uint8_t { Unspecified, Utc };

class DateTime {
 public:
  static constexpr std::int64_t TicksPerSecond = TimeSpan::TicksPerSecond;
  static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31T23:59:59.9999999
  static constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;

  // The smallest date, 0001-01-01T00:00:00.
  constexpr DateTime() = default;
  // Throws std::out_of_range outside [MinValue, MaxValue].
  explicit DateTime(std::int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);
  // Throws std::out_of_range for a date or time that does not exist.
  static DateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0,
                            int second = 0, std::int64_t fractionTicks = 0,
                            DateTimeKind kind = DateTimeKind::Unspecified);
  static constexpr DateTime MinValue() { return DateTime(); }
  static DateTime MaxValue() { return DateTime(MaxTicks); }
  static DateTime UnixEpoch() { return DateTime(UnixEpochTicks, DateTimeKind::Utc); }
  static DateTime FromUnixSeconds(std::int64_t seconds);
  static DateTime FromUnixMilliseconds(std::int64_t milliseconds);
  static DateTime FromTimePoint(std::chrono::system_clock::time_point tp);

  constexpr std::int64_t Ticks() const { return ticks_; }
  constexpr DateTimeKind Kind() const { return kind_; }
  DateTime WithKind(DateTimeKind kind) const { return DateTime(ticks_, kind); }
  int Year() const;
  int Month() const;
  int Day() const;
  int Hour() const { return static_cast<int>(ticks_ / TimeSpan::TicksPerHour % 24); }
  int Minute() const { return static_cast<int>(ticks_ / TimeSpan::TicksPerMinute % 60); }
  int Second() const { return static_cast<int>(ticks_ / TicksPerSecond % 60); }
  int Millisecond() const { return static_cast<int>(ticks_ / TimeSpan::TicksPerMillisecond % 1000); }
  // The same day at midnight; the value cut to whole seconds.
  DateTime Date() const { return DateTime(ticks_ - ticks_ % TimeSpan::TicksPerDay, kind_); }
  DateTime TruncatedToSeconds() const { return DateTime(ticks_ - ticks_ % TicksPerSecond, kind_); }

  // Whole seconds (milliseconds) since 1970-01-01T00:00:00, truncated toward zero.
  std::int64_t ToUnixSeconds() const;
  std::int64_t ToUnixMilliseconds() const;
  std::chrono::system_clock::time_point ToTimePoint() const;

  // Each throws std::out_of_range past MinValue or MaxValue.
  DateTime AddTicks(std::int64_t ticks) const;
  DateTime AddSeconds(double seconds) const;
  DateTime AddMilliseconds(double milliseconds) const;
  DateTime AddDays(double days) const;
  DateTime operator+(TimeSpan span) const { return AddTicks(span.Ticks()); }
  DateTime operator-(TimeSpan span) const { return (*this) + (-span); }
  TimeSpan operator-(const DateTime& other) const { return TimeSpan(ticks_ - other.ticks_); }

  // Dates compare by their ticks alone, whatever their kind.
  constexpr bool operator==(const DateTime& other) const { return ticks_ == other.ticks_; }
  constexpr std::strong_ordering operator<=>(const DateTime& other) const { return ticks_ <=> other.ticks_; }

  // Round-trip ISO 8601: "2021-03-04T05:06:07.1234567Z"; trailing zeros of the
  // fraction are left out, and "Z" only for a UTC value.
  std::string ToIsoString() const;
  // "yyyy-MM-dd", optionally followed by "T" (or a space) and "HH:mm[:ss[.f…]]",
  // then optionally "Z" or an offset "±HH[:mm]". A value with an offset is
  // converted to UTC; one without a zone stays Unspecified.
  static std::optional<DateTime> TryParseIso(std::string_view text);

 private:
  constexpr DateTime(std::int64_t ticks, DateTimeKind kind, int) : ticks_(ticks), kind_(kind) {}
  std::int64_t ticks_ = 0;
  DateTimeKind kind_ = DateTimeKind::Unspecified;
};

}  // namespace engine::json
