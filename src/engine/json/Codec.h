#pragma once
// How each C++ type becomes JSON and back. Codec<T> has
//   static void Read(const Json&, T&, Context&);   // throws JsonException
//   static Json Write(const T&, Context&);
// Built in: bool, integers (range-checked), float, double, std::string,
// DateTime (ISO 8601), TimeSpan, Json (kept verbatim), std::optional,
// sequences (vector, set, unordered_set), string-keyed maps (map,
// unordered_map, nlohmann::ordered_map), shared_ptr and unique_ptr
// (polymorphic through the pointee's member table), registered enumerations,
// and classes that have a member table (Members.h) or a nested
// `using JsonConverter = SomeConverter;`. Other types may specialise Codec.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/json/Context.h"
#include "engine/json/DateTime.h"
#include "engine/json/EnumNames.h"
#include "engine/json/TimeSpan.h"

namespace engine::json {

template <class T>
struct Codec;

// Customisation point of the member tables: specialise with
// `static auto table()`, or give the class `static auto JsonMembers()`, or
// declare `auto JsonMembers(engine::json::For<T>)` in T's namespace.
template <class T>
struct Members;

template <class T>
concept HasTable = requires { Members<T>::table(); };

template <class T>
concept HasClassConverter = requires { typename T::JsonConverter; };

// Converter concepts: a converter is a type with static Read and Write
// functions for a member type M (Write may omit the Context).
template <class C, class M>
concept ConverterReads = requires(const Json& j, M& m, Context& c) { C::Read(j, m, c); };
template <class C, class M>
concept ConverterWrites = requires(const M& m, Context& c) {
  { C::Write(m, c) } -> std::convertible_to<Json>;
} || requires(const M& m) {
  { C::Write(m) } -> std::convertible_to<Json>;
};

// The converter of members without one: the type's Codec.
struct UseCodec {
  template <class T>
  static void Read(const Json& j, T& v, Context& ctx) {
    Codec<T>::Read(j, v, ctx);
  }
  template <class T>
  static Json Write(const T& v, Context& ctx) {
    return Codec<T>::Write(v, ctx);
  }
};

namespace detail {

template <class>
inline constexpr bool AlwaysFalse = false;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Defined in Members.h.
template <class T>
void ReadObject(const Json& j, T& obj, Context& ctx);
template <class T>
Json WriteObject(const T& obj, Context& ctx);
template <class T>
std::unique_ptr<T> ReadPointee(const Json& j, Context& ctx);
template <class T>
Json WritePointee(const T& obj, Context& ctx);
template <class T>
T CreateFromTable();

// A new value of T as reading starts from: the table's creator or T{}.
template <class T>
T MakeValue() {
  if constexpr (HasTable<T>)
    return CreateFromTable<T>();
  else
    return T{};
}

// Subtrees under a newly created value get the fill defaults of absent
// members even while an existing object is being populated.
class FreshScope {
 public:
  explicit FreshScope(Context& ctx) : ctx_(ctx), saved_(ctx.fresh) { ctx.fresh = true; }
  ~FreshScope() { ctx_.fresh = saved_; }
  FreshScope(const FreshScope&) = delete;
  FreshScope& operator=(const FreshScope&) = delete;

 private:
  Context& ctx_;
  bool saved_;
};

// A look at a value that a member reads again later (a discriminator) leaves
// the document as it is.
class KeepDocument {
 public:
  explicit KeepDocument(Context& ctx) : ctx_(ctx), saved_(ctx.consume) { ctx.consume = false; }
  ~KeepDocument() { ctx_.consume = saved_; }
  KeepDocument(const KeepDocument&) = delete;
  KeepDocument& operator=(const KeepDocument&) = delete;

 private:
  Context& ctx_;
  bool saved_;
};

// std::optional<V> with converter C for V: null (or absent) as nothing.
template <class C, class V>
void ReadOptional(const Json& j, std::optional<V>& m, Context& ctx) {
  if (j.is_null()) {
    m.reset();
  } else if (m) {
    C::Read(j, *m, ctx);
  } else {
    FreshScope fresh(ctx);
    V v = MakeValue<V>();
    C::Read(j, v, ctx);
    m = std::move(v);
  }
}

template <class C, class V>
Json WriteOptional(const std::optional<V>& m, Context& ctx) {
  if (!m) return Json(nullptr);
  if constexpr (requires { C::Write(*m, ctx); })
    return C::Write(*m, ctx);
  else
    return C::Write(*m);
}

// Reads member type M with converter C: directly when C handles M, or, for
// std::optional<V> when C handles V, null as nothing.
template <class C, class M>
void ReadWith(const Json& j, M& m, Context& ctx) {
  if constexpr (ConverterReads<C, M>) {
    C::Read(j, m, ctx);
  } else if constexpr (IsOptional<M>::value) {
    static_assert(ConverterReads<C, typename M::value_type>,
                  "the converter reads neither the member type nor its value type");
    ReadOptional<C>(j, m, ctx);
  } else {
    static_assert(AlwaysFalse<C>, "the converter does not read this member type");
  }
}

template <class C, class M>
Json WriteWith(const M& m, Context& ctx) {
  if constexpr (ConverterWrites<C, M>) {
    if constexpr (requires { C::Write(m, ctx); })
      return C::Write(m, ctx);
    else
      return C::Write(m);
  } else if constexpr (IsOptional<M>::value) {
    static_assert(ConverterWrites<C, typename M::value_type>,
                  "the converter writes neither the member type nor its value type");
    return WriteOptional<C>(m, ctx);
  } else {
    static_assert(AlwaysFalse<C>, "the converter does not write this member type");
  }
}

// Integer of type I from a JSON number: integers in range, or a float that
// is a whole number in range.
template <class I>
void ReadInteger(const Json& j, I& out, Context& ctx) {
  using L = std::numeric_limits<I>;
  auto outOfRange = [&] {
    ctx.Fail("value " + j.dump() + " is outside the range of " + (std::is_signed_v<I> ? "int" : "uint") +
             std::to_string(sizeof(I) * 8));
  };
  if (j.is_number_unsigned()) {
    const auto u = j.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(L::max())) outOfRange();
    out = static_cast<I>(u);
  } else if (j.is_number_integer()) {
    const auto s = j.get<std::int64_t>();
    if constexpr (std::is_signed_v<I>) {
      if (s < static_cast<std::int64_t>(L::min()) || s > static_cast<std::int64_t>(L::max())) outOfRange();
    } else {
      if (s < 0 || static_cast<std::uint64_t>(s) > static_cast<std::uint64_t>(L::max())) outOfRange();
    }
    out = static_cast<I>(s);
  } else if (j.is_number_float()) {
    const double d = j.get<double>();
    if (!std::isfinite(d) || d != std::trunc(d)) ctx.Fail("expected integer, got number " + j.dump());
    // Bounds as doubles: min is a power of two (exact); max + 1 likewise.
    const double lo = static_cast<double>(L::min());
    const double hiExclusive = (static_cast<double>(L::max() / 2 + 1)) * 2.0;
    if (d < lo || d >= hiExclusive) outOfRange();
    out = static_cast<I>(d);
  } else {
    ctx.Fail(std::string("expected integer, got ") + KindName(j));
  }
}

double ReadDouble(const Json& j, Context& ctx);
float ReadFloat(const Json& j, Context& ctx);
Json WriteDouble(double v);
Json WriteFloat(float v);
// The number of a numeric text ("3", "-1"), or nothing.
std::optional<std::int64_t> ParseIntegerText(std::string_view s);

template <class E>
void ReadEnum(const Json& j, E& out, Context& ctx) {
  static_assert(RegisteredEnum<E>, "register the enumeration's names with ENGINE_JSON_ENUM");
  using U = std::underlying_type_t<E>;
  const auto& info = EnumInfoOf<E>();
  auto fromNumber = [&](const Json& number) {
    U u{};
    ReadInteger(number, u, ctx);
    out = static_cast<E>(u);
  };
  if (j.is_string()) {
    const auto& s = j.get_ref<const std::string&>();
    if (auto e = EnumFromName<E>(s)) {
      out = *e;
      return;
    }
    if (auto n = ParseIntegerText(s)) return fromNumber(Json(*n));
    ctx.Fail("'" + s + "' is not a value of " + std::string(info.typeName));
  }
  if (j.is_number_integer()) return fromNumber(j);
  ctx.Fail("expected " + std::string(info.typeName) + " name or number, got " + KindName(j));
}

template <class E>
Json WriteEnum(const E& v) {
  static_assert(RegisteredEnum<E>, "register the enumeration's names with ENGINE_JSON_ENUM");
  if (auto name = EnumName(v)) return Json(std::string(*name));
  // A value outside the named members keeps its number.
  return Json(static_cast<std::int64_t>(static_cast<std::underlying_type_t<E>>(v)));
}

template <class C>
concept Sequence = requires(C c, typename C::value_type v) {
  typename C::value_type;
  c.begin();
  c.end();
  c.clear();
} && !requires { typename C::mapped_type; } && !std::same_as<C, std::string>;

template <class C>
void AddElement(C& c, typename C::value_type&& v) {
  if constexpr (requires { c.push_back(std::move(v)); })
    c.push_back(std::move(v));
  else
    c.insert(std::move(v));
}

template <class C>
struct SequenceCodec {
  using V = typename C::value_type;
  static void Read(const Json& j, C& c, Context& ctx) {
    if (j.is_null()) {
      c.clear();
      return;
    }
    if (!j.is_array()) ctx.Fail(std::string("expected array, got ") + KindName(j));
    FreshScope fresh(ctx);
    C out;
    if constexpr (requires { out.reserve(std::size_t{}); }) out.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      Context::Scope s(ctx, i);
      V v = MakeValue<V>();
      Codec<V>::Read(j[i], v, ctx);
      AddElement(out, std::move(v));
    }
    c = std::move(out);
  }
  static Json Write(const C& c, Context& ctx) {
    Json a = Json::array();
    std::size_t i = 0;
    for (const auto& v : c) {
      Context::Scope s(ctx, i++);
      a.push_back(Codec<V>::Write(static_cast<const V&>(v), ctx));
    }
    return a;
  }
};

template <class M>
struct MapCodec {
  using V = typename M::mapped_type;
  static_assert(std::is_same_v<typename M::key_type, std::string>, "map keys must be strings");
  static void Read(const Json& j, M& m, Context& ctx) {
    if (j.is_null()) {
      m.clear();
      return;
    }
    if (!j.is_object()) ctx.Fail(std::string("expected object, got ") + KindName(j));
    FreshScope fresh(ctx);
    M out;
    for (const auto& [key, value] : j.items()) {
      Context::Scope s(ctx, key);
      V v = MakeValue<V>();
      Codec<V>::Read(value, v, ctx);
      out.emplace(key, std::move(v));
    }
    m = std::move(out);
  }
  static Json Write(const M& m, Context& ctx) {
    Json o = Json::object();
    for (const auto& [key, value] : m) {
      Context::Scope s(ctx, key);
      o[key] = Codec<V>::Write(value, ctx);
    }
    return o;
  }
};

template <class P>
struct PointerCodec {
  using V = typename P::element_type;
  static void Read(const Json& j, P& p, Context& ctx) {
    if (j.is_null()) {
      p.reset();
      return;
    }
    FreshScope fresh(ctx);
    p = ReadPointee<V>(j, ctx);
  }
  static Json Write(const P& p, Context& ctx) {
    if (!p) return Json(nullptr);
    return WritePointee<V>(*p, ctx);
  }
};

}  // namespace detail

// Classes (member table or attached converter) and enumerations.
template <class T>
struct Codec {
  static void Read(const Json& j, T& v, Context& ctx) {
    if constexpr (HasClassConverter<T>)
      detail::ReadWith<typename T::JsonConverter>(j, v, ctx);
    else if constexpr (std::is_enum_v<T>)
      detail::ReadEnum(j, v, ctx);
    else if constexpr (HasTable<T>) {
      if (j.is_null()) {
        detail::FreshScope fresh(ctx);
        v = detail::MakeValue<T>();
        return;
      }
      detail::ReadObject(j, v, ctx);
    } else
      static_assert(detail::AlwaysFalse<T>,
                    "no JSON form for this type: give it a member table, a JsonConverter or a Codec");
  }
  static Json Write(const T& v, Context& ctx) {
    if constexpr (HasClassConverter<T>)
      return detail::WriteWith<typename T::JsonConverter>(v, ctx);
    else if constexpr (std::is_enum_v<T>)
      return detail::WriteEnum(v);
    else if constexpr (HasTable<T>)
      return detail::WritePointee(v, ctx);  // a reference to a subtype writes the subtype
    else
      static_assert(detail::AlwaysFalse<T>,
                    "no JSON form for this type: give it a member table, a JsonConverter or a Codec");
  }
};

template <>
struct Codec<bool> {
  static void Read(const Json& j, bool& v, Context& ctx) {
    if (!j.is_boolean()) ctx.Fail(std::string("expected boolean, got ") + KindName(j));
    v = j.get<bool>();
  }
  static Json Write(bool v, Context&) { return Json(v); }
};

template <class I>
  requires(std::integral<I> && !std::same_as<I, bool>)
struct Codec<I> {
  static void Read(const Json& j, I& v, Context& ctx) { detail::ReadInteger(j, v, ctx); }
  static Json Write(I v, Context&) { return Json(v); }
};

template <>
struct Codec<double> {
  static void Read(const Json& j, double& v, Context& ctx) { v = detail::ReadDouble(j, ctx); }
  static Json Write(double v, Context&) { return detail::WriteDouble(v); }
};

template <>
struct Codec<float> {
  static void Read(const Json& j, float& v, Context& ctx) { v = detail::ReadFloat(j, ctx); }
  static Json Write(float v, Context&) { return detail::WriteFloat(v); }
};

// A null string reads as the empty text; members that must keep null use
// std::optional<std::string>.
template <>
struct Codec<std::string> {
  static void Read(const Json& j, std::string& v, Context& ctx) {
    if (j.is_null())
      v.clear();
    else if (j.is_string() && ctx.consume)
      v = std::move(const_cast<Json&>(j).get_ref<std::string&>());  // the reader's own document
    else if (j.is_string())
      v = j.get_ref<const std::string&>();
    else
      ctx.Fail(std::string("expected string, got ") + KindName(j));
  }
  static Json Write(const std::string& v, Context&) { return Json(v); }
};

// Free-form values, kept verbatim.
template <>
struct Codec<Json> {
  static void Read(const Json& j, Json& v, Context&) { v = j; }
  static Json Write(const Json& v, Context&) { return v; }
};

template <>
struct Codec<DateTime> {
  static void Read(const Json& j, DateTime& v, Context& ctx);
  static Json Write(const DateTime& v, Context&) { return Json(v.ToIsoString()); }
};

template <>
struct Codec<TimeSpan> {
  static void Read(const Json& j, TimeSpan& v, Context& ctx);
  static Json Write(const TimeSpan& v, Context&) { return Json(v.ToString()); }
};

namespace detail {
// A class converter that handles std::optional<V> itself (null included).
template <class V>
concept ReadsOptional = HasClassConverter<V> && ConverterReads<typename V::JsonConverter, std::optional<V>>;
template <class V>
concept WritesOptional = HasClassConverter<V> && ConverterWrites<typename V::JsonConverter, std::optional<V>>;
}  // namespace detail

template <class V>
struct Codec<std::optional<V>> {
  static void Read(const Json& j, std::optional<V>& v, Context& ctx) {
    if constexpr (detail::ReadsOptional<V>)
      V::JsonConverter::Read(j, v, ctx);
    else
      detail::ReadOptional<UseCodec>(j, v, ctx);
  }
  static Json Write(const std::optional<V>& v, Context& ctx) {
    if constexpr (detail::WritesOptional<V>)
      return detail::WriteWith<typename V::JsonConverter>(v, ctx);
    else
      return detail::WriteOptional<UseCodec>(v, ctx);
  }
};

template <class V, class A>
struct Codec<std::vector<V, A>> : detail::SequenceCodec<std::vector<V, A>> {};
template <class V, class C, class A>
struct Codec<std::set<V, C, A>> : detail::SequenceCodec<std::set<V, C, A>> {};
template <class V, class H, class E, class A>
struct Codec<std::unordered_set<V, H, E, A>> : detail::SequenceCodec<std::unordered_set<V, H, E, A>> {};

template <class V, class C, class A>
struct Codec<std::map<std::string, V, C, A>> : detail::MapCodec<std::map<std::string, V, C, A>> {};
template <class V, class H, class E, class A>
struct Codec<std::unordered_map<std::string, V, H, E, A>>
    : detail::MapCodec<std::unordered_map<std::string, V, H, E, A>> {};
template <class V, class C, class A>
struct Codec<nlohmann::ordered_map<std::string, V, C, A>>
    : detail::MapCodec<nlohmann::ordered_map<std::string, V, C, A>> {};

template <class V>
struct Codec<std::shared_ptr<V>> : detail::PointerCodec<std::shared_ptr<V>> {};
template <class V, class D>
struct Codec<std::unique_ptr<V, D>> : detail::PointerCodec<std::unique_ptr<V, D>> {};

}  // namespace engine::json
