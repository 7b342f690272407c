/*
 * Applies a JSON patch request to a document held in memory. ApplyPatchRequest parses the body,
 * copies the stored experience and hands each operation in turn to Apply, which finds the target
 * by its ids and changes the copy. A failed check on that path throws a Refusal with the HTTP
 * status, which ends the request before the copy is written back. Member names of the request must
 * match exactly, while those of the document are found in any letter case.
 */
#include "support/FakePatchEndpoint.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace testing_support {

namespace {

using Json = nlohmann::ordered_json;

// Leaves the nested checks in one step; ApplyPatchRequest catches it and makes the error answer
// from it. It does not derive from std::exception, so a new caller of Apply needs a catch of its
// own.
struct Refusal {
  int status;
  std::string message;
};

bool SameName(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads b for as long as a lasts. The casts
  // matter too: std::tolower is undefined for a negative char.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The member of an object by name, exact case first, then any case.
Json* Member(Json& object, const std::string& name) {
  if (!object.is_object()) return nullptr;
  // With both "name" and "Name" present, asking for "Name" gives that one even when "name" stands
  // first.
  if (auto it = object.find(name); it != object.end()) return &*it;
  for (auto it = object.begin(); it != object.end(); ++it)
    if (SameName(it.key(), name)) return &it.value();
  return nullptr;
}

const Json& Required(const Json& object, const char* name, const char* where) {
  auto it = object.find(name);
  if (it == object.end()) throw Refusal{400, std::string("missing \"") + name + "\" in " + where};
  return *it;
}

Json& ListOf(Json& object, const char* name) {
  Json* list = Member(object, name);
  if (!list) {
    object[name] = Json::array();
    list = &object[name];
  }
  // An absent or null list becomes an empty one in the document itself, so callers can search it
  // and append to it without a special case.
  if (list->is_null()) *list = Json::array();
  if (!list->is_array()) throw Refusal{400, std::string("\"") + name + "\" is not a list"};
  return *list;
}

// Ids compare exactly, unlike member names, and items without a text id are passed over. The
// pointer goes into the list, so it is stale once the list grows or shrinks.
Json* FindById(Json& list, const std::string& id) {
  for (auto& item : list)
    if (Json* itemId = Member(item, "Id"); itemId && itemId->is_string() && *itemId == id) return &item;
  return nullptr;
}

void EraseById(Json& list, const std::string& id) {
  for (auto it = list.begin(); it != list.end(); ++it)
    if (Json* itemId = Member(*it, "Id"); itemId && itemId->is_string() && *itemId == id) {
      list.erase(it);
      // Erasing invalidates the iterator, so the loop must not go on; just the first match is
      // removed.
      return;
    }
}

void Apply(const Json& op, Json& experience) {
  if (!op.is_object()) throw Refusal{400, "an operation is not an object"};
  const Json& target = Required(op, "target", "an operation");
  const Json& property = Required(op, "property", "an operation");
  if (!target.is_object() || !property.is_string()) throw Refusal{400, "bad target or property"};
  const Json& kind = Required(op, "Type", "an operation");
  if (!kind.is_string() || (kind != "Replace" && kind != "Add" && kind != "Remove"))
    throw Refusal{400, "unknown operation type"};
  const Json& type = Required(target, "type", "a target");
  if (!type.is_string() || (type != "Experience" && type != "World" && type != "Topic"))
    throw Refusal{400, "unknown target type"};
  const bool needsValue = kind != "Remove", needsCurrent = kind != "Add";
  // The branches below read op["newValue"] unchecked, and on a const object that needs the member
  // to exist. This test ensures it for Add and Replace, the kinds that use it.
  if (needsValue) Required(op, "newValue", "an operation");
  if (needsCurrent) Required(op, "currentValue", "an operation");
  auto id = [&](const char* name) -> std::string {
    auto it = target.find(name);
    if (it == target.end() || !it->is_string()) throw Refusal{400, std::string("the target has no ") + name};
    return *it;
  };
  const std::string path = property;
  Json& worlds = ListOf(experience, "Worlds");
  if (type == "Experience") {
    // The path "Worlds/-" appends to the list, while a Replace path is taken whole as one member
    // name and is created when absent.
    if (kind == "Add" && path == "Worlds/-") {
      worlds.push_back(op["newValue"]);
    } else if (kind == "Replace" && !path.empty()) {
      if (Json* m = Member(experience, path)) *m = op["newValue"];
      else experience[path] = op["newValue"];
    } else {
      throw Refusal{400, "unsupported experience operation " + path};
    }
    return;
  }
  // The ids are asked for only once a kind needs them: a World target gives worldId, a Topic
  // target gives worldId and topicId. A missing id is a 400, an id that matches nothing a 409.
  Json* world = FindById(worlds, id("worldId"));
  if (!world) throw Refusal{409, "no such world"};
  if (type == "World") {
    if (kind == "Remove" && path.empty()) {
      EraseById(worlds, id("worldId"));
    } else if (kind == "Add" && path == "Topics/-") {
      ListOf(*world, "Topics").push_back(op["newValue"]);
    } else if (kind == "Replace" && !path.empty()) {
      if (Json* m = Member(*world, path)) *m = op["newValue"];
      else (*world)[path] = op["newValue"];
    } else {
      throw Refusal{400, "unsupported world operation " + path};
    }
    return;
  }
  Json& topics = ListOf(*world, "Topics");
  Json* topic = FindById(topics, id("topicId"));
  if (!topic) throw Refusal{409, "no such tag"};
  if (kind == "Remove" && path.empty()) {
    EraseById(topics, id("topicId"));
  } else if (kind == "Replace" && !path.empty()) {
    if (Json* m = Member(*topic, path)) *m = op["newValue"];
    else (*topic)[path] = op["newValue"];
  } else {
    throw Refusal{400, "unsupported tag operation " + path};
  }
}

}  // namespace

std::string PatchRequestExperienceId(const std::string& requestBody) {
  const Json request = Json::parse(requestBody, nullptr, false);
  if (!request.is_object()) return "";
  auto it = request.find("experienceId");
  return it != request.end() && it->is_string() ? it->get<std::string>() : "";
}

PatchOutcome ApplyPatchRequest(const std::string& requestBody, Json& document) {
  try {
    const Json request = Json::parse(requestBody, nullptr, false);
    if (!request.is_object()) throw Refusal{400, "the body is not a JSON object"};
    const Json& ops = Required(request, "patchOperations", "the request");
    const Json& experienceId = Required(request, "experienceId", "the request");
    if (!ops.is_array() || !experienceId.is_string()) throw Refusal{400, "bad request members"};
    Json* experience = Member(document, "experience");
    if (!experience || !experience->is_object()) throw Refusal{404, "no such experience"};
    // Operations work on a copy, so when the third of three is refused, the changes of the first
    // two vanish with it. Later operations see the results of earlier ones.
    Json patched = *experience;
    for (const auto& op : ops) Apply(op, patched);
    *experience = patched;
    return {200, patched.dump()};
  } catch (const Refusal& r) {
    return {r.status, Json{{"error", r.message}}.dump()};
  }
}

}  // namespace testing_support
