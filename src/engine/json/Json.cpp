#include "engine/json/Json.h"

#include <string>

namespace engine::json {
namespace {

// nlohmann's messages start with "[json.exception.parse_error.101] ".
std::string WithoutPrefix(const char* what) {
  std::string s(what);
  if (!s.empty() && s.front() == '[')
    if (auto end = s.find("] "); end != std::string::npos) s.erase(0, end + 2);
  return s;
}

// The parser and the copies of a parsed value recurse once per level, so a
// hostile document is refused by a flat scan first.
void CheckDepth(std::string_view text) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > MaxDepth)
        throw JsonException("nesting deeper than " + std::to_string(MaxDepth) + " levels at byte " +
                            std::to_string(i + 1));
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
}

}  // namespace

Json Parse(std::string_view text) {
  // The parser takes a NUL byte for the end of input and would ignore what follows; raw NUL is
  // never valid JSON.
  if (auto nul = text.find('\0'); nul != std::string_view::npos)
    throw JsonException("syntax error at byte " + std::to_string(nul) + ": unexpected NUL byte");
  CheckDepth(text);
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    throw JsonException(WithoutPrefix(e.what()));
  }
}

std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace engine::json
