#include "engine/json/Json.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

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

// Builds the tree as nlohmann's own parser does (an object keeps the first
// place and the last value of a repeated key), but collects each object's
// members first and gives the object its storage once: the object type keeps
// its keys const, so each growth of it would copy them all.
class TreeBuilder {
 public:
  using string_t = Json::string_t;

  bool null() { return Put(Json(nullptr)); }
  bool boolean(bool v) { return Put(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return Put(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return Put(Json(v)); }
  bool number_float(Json::number_float_t v, const string_t&) { return Put(Json(v)); }
  bool string(string_t& v) { return Put(Json(v)); }
  bool binary(Json::binary_t& v) { return Put(Json(std::move(v))); }
  bool start_object(std::size_t) { return Open(true); }
  bool key(string_t& k) {
    frames_[depth_ - 1].key = k;
    return true;
  }
  bool end_object() {
    Frame& f = frames_[--depth_];
    Json object(Json::value_t::object);
    auto& members = object.get_ref<Json::object_t&>();
    members.reserve(f.members.size());
    for (auto& [k, v] : f.members) {
      bool repeated = false;
      for (auto& have : members)
        if (have.first == k) {
          have.second = std::move(v);
          repeated = true;
          break;
        }
      if (!repeated) members.Json::object_t::Container::emplace_back(std::move(k), std::move(v));
    }
    f.members.clear();
    return Put(std::move(object));
  }
  bool start_array(std::size_t) { return Open(false); }
  bool end_array() {
    Frame& f = frames_[--depth_];
    Json array(Json::value_t::array);
    array.get_ref<Json::array_t&>() = std::move(f.elements);
    f.elements = Json::array_t();
    return Put(std::move(array));
  }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& e) {
    throw e;
  }

  Json Take() { return std::move(root_); }

 private:
  // One open object or array; frames stay allocated for the next container
  // at the same depth.
  struct Frame {
    bool isObject = false;
    std::string key;
    std::vector<std::pair<std::string, Json>> members;
    Json::array_t elements;
  };

  bool Open(bool isObject) {
    if (depth_ == frames_.size()) frames_.emplace_back();
    frames_[depth_++].isObject = isObject;
    return true;
  }
  bool Put(Json&& v) {
    if (depth_ == 0) {
      root_ = std::move(v);
      return true;
    }
    Frame& f = frames_[depth_ - 1];
    if (f.isObject)
      f.members.emplace_back(std::move(f.key), std::move(v));
    else
      f.elements.push_back(std::move(v));
    return true;
  }

  std::vector<Frame> frames_;
  std::size_t depth_ = 0;
  Json root_;
};

}  // namespace

Json Parse(std::string_view text) {
  // The parser takes a NUL byte for the end of input and would ignore what follows; raw NUL is
  // never valid JSON.
  if (auto nul = text.find('\0'); nul != std::string_view::npos)
    throw JsonException("syntax error at byte " + std::to_string(nul) + ": unexpected NUL byte");
  CheckDepth(text);
  try {
    TreeBuilder builder;
    Json::sax_parse(text.begin(), text.end(), &builder);
    return builder.Take();
  } catch (const Json::exception& e) {
    throw JsonException(WithoutPrefix(e.what()));
  }
}

Json ParseSecret(std::string_view text) {
  try {
    return Parse(text);
  } catch (const JsonException&) {
    // Where it broke is safe to tell; the parser's own message quotes the text there.
    size_t at = text.size();
    try {
      TreeBuilder builder;
      Json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const Json::parse_error& e) {
      at = e.byte;
    } catch (...) {
    }
    throw JsonException("The text does not parse as JSON near byte " + std::to_string(at) +
                        " (its content is not shown: it may hold a secret)");
  }
}

std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace engine::json
