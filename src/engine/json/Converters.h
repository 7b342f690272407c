#pragma once
// Member converters for the forms that differ from a type's usual one.
#include <array>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>

#include "engine/json/Codec.h"
#include "engine/json/Members.h"

namespace engine::json {

// A date as whole seconds since 1970-01-01T00:00:00 UTC. Reading needs an
// integer token (a string or null fails); writing truncates toward zero, so
// the smallest date is written as -62135596800.
struct UnixDateTimeConverter {
  static void Read(const Json& j, DateTime& v, Context& ctx);
  static Json Write(const DateTime& v, Context& ctx);
};

// An enumeration written as its number; read like any enumeration.
struct EnumNumberConverter {
  template <class E>
    requires std::is_enum_v<E>
  static void Read(const Json& j, E& v, Context& ctx) {
    detail::ReadEnum(j, v, ctx);
  }
  template <class E>
    requires std::is_enum_v<E>
  static Json Write(const E& v, Context&) {
    return Json(static_cast<std::int64_t>(static_cast<std::underlying_type_t<E>>(v)));
  }
};
inline constexpr ConverterT<EnumNumberConverter> AsNumber{};

// Numbers as the invariant culture's general format with at most 15
// significant digits ("0.5", "-2", "1E-05", "1.5E+20", "NaN", "Infinity"),
// whatever the process locale.
std::string FormatInvariant(double v);
// Parses such a number (surrounding white space and a leading sign allowed),
// whatever the process locale; nothing when the text is not a number or is
// out of range.
std::optional<double> ParseInvariant(std::string_view text);

// "x,y,z" with FormatInvariant.
std::string FormatXyz(double x, double y, double z);
// The first three of the comma-separated numbers (later parts ignored), or
// nothing when there are fewer than three or one is not a number.
std::optional<std::array<double, 3>> TryParseXyz(std::string_view text);

template <class P>
concept XyzPoint = requires(P p) {
  { p.X } -> std::convertible_to<double>;
  { p.Y } -> std::convertible_to<double>;
  { p.Z } -> std::convertible_to<double>;
};

// A point with members X, Y and Z, held as std::optional<P>: written as the
// string "x,y,z" (null when empty). Read from that string (a malformed one
// fails), or from an object with members "X", "Y", "Z" (any letter case;
// numbers, or texts parsed with the invariant culture) that gives nothing
// when one is missing or is not a number; any other token gives nothing.
// Attach to the class with `using JsonConverter = engine::json::XyzConverter;`.
struct XyzConverter {
  template <XyzPoint P>
  static void Read(const Json& j, std::optional<P>& v, Context& ctx) {
    if (j.is_string()) {
      const auto& s = j.get_ref<const std::string&>();
      auto xyz = TryParseXyz(s);
      if (!xyz) ctx.Fail("'" + s + "' is not a point \"x,y,z\"");
      v = Make<P>(*xyz);
      return;
    }
    if (j.is_object()) {
      std::array<double, 3> xyz{};
      const char* names[] = {"X", "Y", "Z"};
      for (int i = 0; i < 3; ++i) {
        auto n = Coordinate(FindMember(j, names[i]));
        if (!n) {
          v.reset();
          return;
        }
        xyz[i] = *n;
      }
      v = Make<P>(xyz);
      return;
    }
    v.reset();
  }
  template <XyzPoint P>
  static Json Write(const std::optional<P>& v, Context&) {
    if (!v) return Json(nullptr);
    return Json(FormatXyz(v->X, v->Y, v->Z));
  }

 private:
  template <class P>
  static P Make(const std::array<double, 3>& xyz) {
    P p{};
    p.X = xyz[0];
    p.Y = xyz[1];
    p.Z = xyz[2];
    return p;
  }
  static std::optional<double> Coordinate(const Json* member);
};

}  // namespace engine::json
