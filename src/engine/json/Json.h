#pragma once
// The JSON conventions of the documents, on nlohmann::ordered_json.
//
//   Foo f = engine::json::Read<Foo>(text);          // JsonException naming the member path
//   engine::json::Populate(text, existing);         // present members overwrite, others kept
//   std::string s = engine::json::Write(f);         // compact, members in table order
//   Json j = engine::json::ToJson(f);  Foo g = engine::json::FromJson<Foo>(j);
//
// Member tables: Members.h. Type forms: Codec.h. Converters: Converters.h.
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/json/Codec.h"
#include "engine/json/Context.h"
#include "engine/json/Converters.h"
#include "engine/json/DateTime.h"
#include "engine/json/JsonException.h"
#include "engine/json/Members.h"
#include "engine/json/TimeSpan.h"

namespace engine::json {

// Deeper documents are refused before they are parsed.
inline constexpr int MaxDepth = 512;

// Parses strict JSON; JsonException with the position for a syntax error, a
// number out of range, or nesting deeper than MaxDepth.
Json Parse(std::string_view text);
// Parse for texts that carry secrets (token answers, stored identities): a syntax error names
// its position only, never the text around it (the parser's "last read" fragment would put part
// of a token into the log and the error report).
Json ParseSecret(std::string_view text);
// Compact text with no white space; invalid UTF-8 in strings is replaced.
std::string Dump(const Json& j);

template <class T>
T FromJson(const Json& j) {
  // A document whose whole text is null has nothing to fill a class with.
  if constexpr (HasTable<T>)
    if (j.is_null()) throw JsonException("Expected an object, got null");
  Context ctx;
  T v = detail::MakeValue<T>();
  Codec<T>::Read(j, v, ctx);
  return v;
}

// FromJson of a document nobody else holds: its strings are moved into the
// value read rather than copied.
template <class T>
T FromOwnedJson(Json&& j) {
  if constexpr (HasTable<T>)
    if (j.is_null()) throw JsonException("Expected an object, got null");
  Context ctx;
  ctx.consume = true;
  T v = detail::MakeValue<T>();
  Codec<T>::Read(j, v, ctx);
  return v;
}

template <class T>
T Read(std::string_view text) {
  return FromOwnedJson<T>(Parse(text));
}

// Reads the members present in j into target; absent ones keep their values
// (fill defaults apply only inside objects that reading creates). When the
// read fails, a copyable, non-polymorphic target is left unchanged.
template <class T>
void Populate(const Json& j, T& target) {
  static_assert(HasTable<T>, "Populate needs a class with a member table");
  Context ctx;
  ctx.fresh = false;
  if constexpr (std::is_copy_constructible_v<T> && std::is_move_assignable_v<T> && !std::is_polymorphic_v<T>) {
    T copy = target;
    detail::ReadObject(j, copy, ctx);
    target = std::move(copy);
  } else {
    detail::ReadObject(j, target, ctx);
  }
}
template <class T>
void Populate(std::string_view text, T& target) {
  Populate(Parse(text), target);
}
template <class T>
void Populate(const std::string& text, T& target) {
  Populate(Parse(text), target);
}
template <class T>
void Populate(const char* text, T& target) {
  Populate(Parse(text), target);
}

template <class T>
Json ToJson(const T& v) {
  Context ctx;
  return Codec<T>::Write(v, ctx);
}

template <class T>
std::string Write(const T& v) {
  return Dump(ToJson(v));
}

}  // namespace engine::json

// Reading and writing T as a whole, compiled once (see ENGINE_JSON_CODEC in
// Members.h): extern in the header, empty in the one source.
#define ENGINE_JSON_DOCUMENT(KEYWORD, T)                                    \
  KEYWORD template T engine::json::FromJson<T>(const engine::json::Json&); \
  KEYWORD template T engine::json::FromOwnedJson<T>(engine::json::Json&&); \
  KEYWORD template engine::json::Json engine::json::ToJson<T>(const T&);

