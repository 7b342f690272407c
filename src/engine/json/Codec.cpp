/*
 * Numbers, dates and time spans are converted here between JSON values and C++ values. Readers
 * check the JSON kind first and report bad input through Context::Fail, which throws, so the
 * caller's value is assigned only after a successful parse. Non-finite numbers travel as strings
 * in both directions.
 */
#include "engine/json/Codec.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace engine::json::detail {
namespace {

// JSON has no literal for these values. The match is case-sensitive, and any other string yields
// nothing, so ReadDouble reports it as a wrong kind.
std::optional<double> NonFiniteName(const Json& j) {
  if (!j.is_string()) return std::nullopt;
  const auto& s = j.get_ref<const std::string&>();
  if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (s == "Infinity") return std::numeric_limits<double>::infinity();
  if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
  return std::nullopt;
}

Json NonFinite(double v) {
  if (std::isnan(v)) return Json("NaN");
  return Json(v > 0 ? "Infinity" : "-Infinity");
}

}  // namespace

double ReadDouble(const Json& j, Context& ctx) {
  if (j.is_number()) return j.get<double>();
  if (auto v = NonFiniteName(j)) return *v;
  ctx.Fail(std::string("expected number, got ") + KindName(j));
}

float ReadFloat(const Json& j, Context& ctx) {
  const double d = ReadDouble(j, ctx);
  constexpr double max = std::numeric_limits<float>::max();
  // Infinities and NaN skip the range check and convert to their float counterparts.
  if (std::isfinite(d) && std::fabs(d) > max) {
    // Up to half a float step above the largest float still rounds to it.
    if (std::fabs(d) < max * (1.0 + std::ldexp(1.0, -24))) return static_cast<float>(std::copysign(max, d));
    ctx.Fail("value " + j.dump() + " is outside the range of float");
  }
  return static_cast<float>(d);
}

Json WriteDouble(double v) { return std::isfinite(v) ? Json(v) : NonFinite(v); }

// Widening 0.1f directly would print 0.10000000149011612. Going through its shortest text "0.1"
// gives the double 0.1, which prints as 0.1.
Json WriteFloat(float v) {
  if (!std::isfinite(v)) return NonFinite(v);
  // The double nearest to the float's shortest text prints as that text.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  double d = 0;
  std::from_chars(buf, r.ptr, d);
  return Json(d);
}

// from_chars accepts a minus but no plus, hence the stripping. The whole text must be used, so
// "3x" gives nothing, as does a number too large for 64 bits.
std::optional<std::int64_t> ParseIntegerText(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::int64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace engine::json::detail

namespace engine::json {

// Null is rejected here, and v keeps its old value on failure.
void Codec<DateTime>::Read(const Json& j, DateTime& v, Context& ctx) {
  if (!j.is_string()) ctx.Fail(std::string("expected date string, got ") + KindName(j));
  const auto& s = j.get_ref<const std::string&>();
  auto d = DateTime::TryParseIso(s);
  if (!d) ctx.Fail("'" + s + "' is not an ISO 8601 date");
  v = *d;
}

void Codec<TimeSpan>::Read(const Json& j, TimeSpan& v, Context& ctx) {
  if (!j.is_string()) ctx.Fail(std::string("expected time span string, got ") + KindName(j));
  const auto& s = j.get_ref<const std::string&>();
  auto t = TimeSpan::TryParse(s);
  if (!t) ctx.Fail("'" + s + "' is not a time span [-][d.]hh:mm:ss[.fffffff]");
  v = *t;
}

}  // namespace engine::json
