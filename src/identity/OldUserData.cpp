/*
 * Turns the text of a stored legacy user into one object: the identity members come from the
 * UserIdentity reader, the lists and tables from the JSON read here. Members that are absent or of
 * the wrong type are skipped, so they keep their defaults.
 */
#include "identity/OldUserData.h"

#include "model/DocumentJson.h"

namespace identity {

std::optional<OldUserData> OldUserData::Parse(const std::string& text) {
  const auto j = engine::json::ParseSecret(text);
  if (j.is_null()) return std::nullopt;
  if (!j.is_object()) throw engine::json::JsonException("user.json is not a JSON object");
  OldUserData data;
  // The identity reader takes the text itself, not the parsed value; its result fills just the
  // base part, and the members declared in OldUserData are read below.
  auto user = UserIdentity::FromJson(text);
  if (user) static_cast<UserIdentity&>(data) = *user;
  if (j.contains("Experiences") && j["Experiences"].is_array())
    for (const auto& e : j["Experiences"]) data.Experiences.push_back(engine::json::FromJson<model::Experience>(e));
  if (j.contains("TrackedUser") && j["TrackedUser"].is_string()) data.TrackedUser = j["TrackedUser"].get<std::string>();
  if (j.contains("AuthenticatedUser") && j["AuthenticatedUser"].is_string())
    data.AuthenticatedUser = j["AuthenticatedUser"].get<std::string>();
  if (j.contains("Roles") && j["Roles"].is_object())
    for (const auto& [id, roles] : j["Roles"].items())
      if (roles.is_array()) {
        auto& names = data.Roles[id];  // an empty list is a workspace too
        for (const auto& r : roles)
          if (r.is_string()) names.push_back(r.get<std::string>());
      }
  if (j.contains("Groups") && j["Groups"].is_object())
    for (const auto& [id, name] : j["Groups"].items())
      if (name.is_string()) data.Groups[id] = name.get<std::string>();
  return data;
}

}  // namespace identity
