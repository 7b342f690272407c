#pragma once
// Per-enumeration name tables: enumerations are written by member name and
// read by name (any letter case) or by number.
//
//   enum class Gender { Male, Female };
//   ENGINE_JSON_ENUM(Gender, Male, Female)                  // names = identifiers
//   ENGINE_JSON_ENUM_NAMES(Gender, {Gender::Male, "male"})  // names given
//
// Place the macro at namespace scope in the enumeration's namespace (for an
// enumeration nested in a class: the class's namespace), where lookup by
// argument finds it.
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/json/Context.h"

namespace engine::json {

// Tag type that carries T for lookups by argument.
template <class T>
struct For {
  using type = T;
};

template <class E>
struct EnumEntry {
  E value;
  std::string_view name;
};

template <class E>
struct EnumInfo {
  EnumInfo(std::string_view spelled, std::vector<EnumEntry<E>> e) : typeName(spelled), entries(std::move(e)) {
    // "Topic::MicModeEnum" -> "MicModeEnum" for messages.
    if (auto p = typeName.rfind("::"); p != std::string_view::npos) typeName.remove_prefix(p + 2);
  }
  std::string_view typeName;
  std::vector<EnumEntry<E>> entries;
};

template <class E>
concept RegisteredEnum = std::is_enum_v<E> && requires {
  { JsonEnumInfo(For<E>{}) } -> std::convertible_to<const EnumInfo<E>&>;
};

template <RegisteredEnum E>
const EnumInfo<E>& EnumInfoOf() {
  return JsonEnumInfo(For<E>{});
}

// The registered name of v, or nothing for a value without one.
template <RegisteredEnum E>
std::optional<std::string_view> EnumName(E v) {
  for (const auto& e : EnumInfoOf<E>().entries)
    if (e.value == v) return e.name;
  return std::nullopt;
}

// The member of that name (names only, no numbers): exact case first, then
// any case unless caseSensitive.
template <RegisteredEnum E>
std::optional<E> EnumFromName(std::string_view name, bool caseSensitive = false) {
  const auto& entries = EnumInfoOf<E>().entries;
  for (const auto& e : entries)
    if (e.name == name) return e.value;
  if (!caseSensitive)
    for (const auto& e : entries)
      if (EqualsIgnoreCase(e.name, name)) return e.value;
  return std::nullopt;
}

}  // namespace engine::json

#define ENGINE_JSON_ENUM_NAMES(E, ...)                                                         \
  [[maybe_unused]] inline const ::engine::json::EnumInfo<E>& JsonEnumInfo(::engine::json::For<E>) { \
    static const ::engine::json::EnumInfo<E> info(#E, {__VA_ARGS__});                          \
    return info;                                                                              \
  }

#define ENGINE_JSON_ENUM(E, ...) ENGINE_JSON_ENUM_NAMES(E, ENGINE_JSON_DETAIL_FOR_EACH(E, __VA_ARGS__))

// Applies ENGINE_JSON_DETAIL_ENTRY to every argument (up to 256), comma-separated.
#define ENGINE_JSON_DETAIL_ENTRY(E, name) ::engine::json::EnumEntry<E>{E::name, #name}
#define ENGINE_JSON_DETAIL_PARENS ()
#define ENGINE_JSON_DETAIL_EXPAND(...) \
  ENGINE_JSON_DETAIL_EXPAND4(ENGINE_JSON_DETAIL_EXPAND4(ENGINE_JSON_DETAIL_EXPAND4(ENGINE_JSON_DETAIL_EXPAND4(__VA_ARGS__))))
#define ENGINE_JSON_DETAIL_EXPAND4(...) \
  ENGINE_JSON_DETAIL_EXPAND3(ENGINE_JSON_DETAIL_EXPAND3(ENGINE_JSON_DETAIL_EXPAND3(ENGINE_JSON_DETAIL_EXPAND3(__VA_ARGS__))))
#define ENGINE_JSON_DETAIL_EXPAND3(...) \
  ENGINE_JSON_DETAIL_EXPAND2(ENGINE_JSON_DETAIL_EXPAND2(ENGINE_JSON_DETAIL_EXPAND2(ENGINE_JSON_DETAIL_EXPAND2(__VA_ARGS__))))
#define ENGINE_JSON_DETAIL_EXPAND2(...) \
  ENGINE_JSON_DETAIL_EXPAND1(ENGINE_JSON_DETAIL_EXPAND1(ENGINE_JSON_DETAIL_EXPAND1(ENGINE_JSON_DETAIL_EXPAND1(__VA_ARGS__))))
#define ENGINE_JSON_DETAIL_EXPAND1(...) __VA_ARGS__
#define ENGINE_JSON_DETAIL_FOR_EACH(E, ...) \
  __VA_OPT__(ENGINE_JSON_DETAIL_EXPAND(ENGINE_JSON_DETAIL_FOR_EACH_HELPER(E, __VA_ARGS__)))
#define ENGINE_JSON_DETAIL_FOR_EACH_HELPER(E, a1, ...) \
  ENGINE_JSON_DETAIL_ENTRY(E, a1) __VA_OPT__(, ENGINE_JSON_DETAIL_FOR_EACH_AGAIN ENGINE_JSON_DETAIL_PARENS(E, __VA_ARGS__))
#define ENGINE_JSON_DETAIL_FOR_EACH_AGAIN() ENGINE_JSON_DETAIL_FOR_EACH_HELPER
