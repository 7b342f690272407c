#pragma once
// Where the reader or writer is inside the document, for error messages.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/JsonException.h"

namespace engine::json {

using Json = nlohmann::ordered_json;

class Context {
 public:
  // The member path so far: "experience.Worlds[2].Id".
  std::string Path() const;
  // Throws JsonException at the current path.
  [[noreturn]] void Fail(std::string reason) const;

  // False while an existing object is populated in place: its absent members
  // keep their values instead of taking their fill defaults.
  bool fresh = true;
  // True while the reader owns the document (parsed from text for this read
  // alone): strings are moved out of it instead of copied. Each value is read
  // at most once, so nothing reads a moved-from string.
  bool consume = false;

  // Entered for the scope of one member or element.
  class Scope {
   public:
    Scope(Context& ctx, std::string_view name) : ctx_(ctx) { ctx.steps_.push_back({name, 0, false}); }
    Scope(Context& ctx, std::size_t index) : ctx_(ctx) { ctx.steps_.push_back({{}, index, true}); }
    ~Scope() { ctx_.steps_.pop_back(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Context& ctx_;
  };

 private:
  struct Step {
    std::string_view name;  // valid while the scope lives
    std::size_t index;
    bool isIndex;
  };
  std::vector<Step> steps_;
};

// Names of JSON kinds for messages: "string", "integer", "object", ...
const char* KindName(const Json& j);

// The member of obj called name: exact letter case first, otherwise any case
// (the last such member when several differ only in case). Null when absent
// or when obj is not an object.
const Json* FindMember(const Json& obj, std::string_view name);

// ASCII case folding, the rule of the any-case match.
std::string ToLowerAscii(std::string_view s);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace engine::json
