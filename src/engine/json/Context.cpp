/*
 * Error locations and name lookups for JSON reading and writing are worked out here.
 * Context::Scope objects push and pop steps as the code descends, and Path turns the current steps
 * into text only when asked, as Fail does for its exception.
 */
#include "engine/json/Context.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "engine/json/Members.h"

namespace engine::json {
namespace {

// These characters would blur where a step starts or ends in the path, and an empty name would not
// show at all.
bool NeedsQuotes(std::string_view name) {
  if (name.empty()) return true;
  for (char c : name)
    if (c == '.' || c == '[' || c == ']' || c == ' ' || c == '\'' || c == '(' || c == ')') return true;
  return false;
}

}  // namespace

// Steps "a b", 2 and "Id" give ['a b'][2].Id. Without any steps the path is empty.
std::string Context::Path() const {
  std::string out;
  for (const auto& step : steps_) {
    if (step.isIndex) {
      out += '[';
      out += std::to_string(step.index);
      out += ']';
    } else if (NeedsQuotes(step.name)) {
      out += "['";
      out += step.name;
      out += "']";
    } else {
      // No dot leads the path, so a plain first name stands alone.
      if (!out.empty()) out += '.';
      out += step.name;
    }
  }
  return out;
}

// The path is built before the throw, because unwinding destroys the scopes and removes their
// steps.
void Context::Fail(std::string reason) const { throw JsonException(Path(), std::move(reason)); }

const char* KindName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer";
    case Json::value_t::number_float: return "number";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    case Json::value_t::binary: return "binary";
    case Json::value_t::discarded: return "discarded";
  }
  return "value";
}

// Only A to Z change, so the bytes of non-ASCII UTF-8 characters stay intact whatever the locale.
std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// An exact match ends the scan even after an any-case hit. The result points into obj, so it must
// not outlive obj or be kept across changes to it.
const Json* FindMember(const Json& obj, std::string_view name) {
  if (!obj.is_object()) return nullptr;
  const Json* anyCase = nullptr;
  for (const auto& [key, value] : obj.get_ref<const Json::object_t&>()) {
    if (key == name) return &value;
    if (EqualsIgnoreCase(key, name)) anyCase = &value;
  }
  return anyCase;
}

namespace detail {

// __cxa_demangle allocates its result with malloc, so it is released with free. If it fails, the
// raw name is returned.
std::string Demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

}  // namespace detail
}  // namespace engine::json
