/*
 * Turns dates, numbers and three-number points into their JSON or text forms and back, without
 * consulting the process locale. FormatInvariant and ParseInvariant do the number work, and the
 * point functions apply them to each comma-separated part. Text that does not parse comes back as
 * an empty optional, so the caller decides whether that is an error. The date converter leaves the
 * range to DateTime and turns its exception into a failure on the context.
 */
#include "engine/json/Converters.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace engine::json {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// from_chars reports both overflow and underflow as out of range; a number
// too small to represent is zero, as the invariant culture reads it.
bool IsUnderflow(std::string_view s) {
  const auto e = s.find_first_of("eE");
  // The exponent's sign decides: "1e-400" is too small, "1e400" too large.
  if (e != std::string_view::npos) return e + 1 < s.size() && s[e + 1] == '-';
  // With no exponent, a nonzero digit before the point means the number was too large.
  for (char c : s.substr(0, s.find('.')))
    if (c >= '1' && c <= '9') return false;
  return true;
}

}  // namespace

void UnixDateTimeConverter::Read(const Json& j, DateTime& v, Context& ctx) {
  if (!j.is_number_integer()) ctx.Fail(std::string("expected integer Unix time stamp, got ") + KindName(j));
  // Converting a larger unsigned value to a signed one would wrap: 18446744073709551615 would
  // become -1 and read as the last second of 1969.
  if (j.is_number_unsigned() && j.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    ctx.Fail("Unix time stamp " + j.dump() + " is outside the date range");
  const auto seconds = j.get<std::int64_t>();
  try {
    v = DateTime::FromUnixSeconds(seconds);
  } catch (const std::out_of_range&) {
    ctx.Fail("Unix time stamp " + std::to_string(seconds) + " is outside the date range");
  }
}

Json UnixDateTimeConverter::Write(const DateTime& v, Context&) { return Json(v.ToUnixSeconds()); }

std::string FormatInvariant(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  // Negative zero also compares equal to 0, so it is written without a sign.
  if (v == 0) return "0";
  char buf[64];
  // One digit before the point and 14 after make 15 significant digits. Rounding happens here, so
  // 0.1 + 0.2 ends up as "0.3" and any carry is already in the exponent.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));  // "-1.23450000000000e+02"
  std::string out;
  if (s.front() == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  const auto e = s.find('e');
  std::string digits(1, s[0]);
  digits += s.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string_view expText = s.substr(e + 1);
  // from_chars does not accept a leading plus.
  if (expText.front() == '+') expText.remove_prefix(1);
  int exp = 0;
  std::from_chars(expText.data(), expText.data() + expText.size(), exp);
  // Fixed notation covers exponents -4 to 14: 0.0001 stays "0.0001", while 0.00001 becomes
  // "1E-05".
  if (exp > -5 && exp < 15) {
    if (exp >= 0) {
      const auto intDigits = static_cast<std::size_t>(exp) + 1;
      // 1200 has digits "12" and exponent 3, so two zeros are appended; 123.45 has more digits
      // than its three integer places and is split by a point.
      if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
      } else {
        out += digits.substr(0, intDigits);
        out += '.';
        out += digits.substr(intDigits);
      }
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out += digits;
    }
  } else {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'E';
    out += exp < 0 ? '-' : '+';
    const int a = std::abs(exp);
    if (a < 10) out += '0';
    out += std::to_string(a);
  }
  return out;
}

std::optional<double> ParseInvariant(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    // Without this test "+-5" would pass as -5, since from_chars takes a minus itself.
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) return std::nullopt;
  }
  if (s.empty()) return std::nullopt;
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // Checked before the range error, so trailing text is refused even after a number that
  // underflows.
  if (r.ptr != s.data() + s.size()) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    if (!IsUnderflow(s)) return std::nullopt;
    return s.front() == '-' ? -0.0 : 0.0;
  }
  if (r.ec != std::errc()) return std::nullopt;
  return v;
}

std::string FormatXyz(double x, double y, double z) {
  return FormatInvariant(x) + "," + FormatInvariant(y) + "," + FormatInvariant(z);
}

std::optional<std::array<double, 3>> TryParseXyz(std::string_view text) {
  std::array<double, 3> xyz{};
  for (int i = 0; i < 3; ++i) {
    const auto comma = text.find(',');
    // Only the third number may lack a comma after it; when one follows, the text behind it is
    // never looked at.
    if (comma == std::string_view::npos && i < 2) return std::nullopt;
    auto v = ParseInvariant(text.substr(0, comma));
    if (!v) return std::nullopt;
    xyz[static_cast<std::size_t>(i)] = *v;
    if (comma != std::string_view::npos) text.remove_prefix(comma + 1);
  }
  return xyz;
}

std::optional<double> XyzConverter::Coordinate(const Json* member) {
  if (!member) return std::nullopt;
  if (member->is_number()) return member->get<double>();
  if (member->is_string()) return ParseInvariant(member->get_ref<const std::string&>());
  return std::nullopt;
}

}  // namespace engine::json
