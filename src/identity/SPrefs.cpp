/*
 * Gives typed access to the current secure preference store, with booleans kept as "1" or "0" and
 * the selected workspace as a JSON record under one key. The string and boolean getters turn a
 * store exception into the default value, while the setters, DeleteKey and HasKey let it through.
 */
#include "identity/SPrefs.h"

#include <exception>

#include "content/storage/SecurePreferenceStore.h"
#include "engine/json/Json.h"

namespace identity::SPrefs {

namespace {
constexpr const char* kSelectedWorkspace = "SelectedWorkspace";
// Looked up on each call, so no reference to an earlier store is kept; a store must be current
// before any function here is used.
content::SecurePreferenceStore& Store() { return *content::SecurePreferenceStore::Current(); }
}  // namespace

// No value removes the key, whereas an empty string is stored as a value.
void SetString(const std::string& key, const std::optional<std::string>& value) {
  if (value) Store().SetString(key, *value);
  else Store().DeleteKey(key);
}

std::string GetString(const std::string& key, const std::string& defaultValue) {
  try {
    return Store().GetString(key, defaultValue);
  } catch (const std::exception&) {
    return defaultValue;
  }
}

void SetBool(const std::string& key, bool value) { Store().SetString(key, value ? "1" : "0"); }

bool GetBool(const std::string& key, bool defaultValue) {
  try {
    if (!Store().HasKey(key)) return defaultValue;
    // Any stored text other than "1" reads as false, even when the default is true.
    return Store().GetString(key, defaultValue ? "1" : "0") == "1";
  } catch (const std::exception&) {
    return defaultValue;
  }
}

void DeleteKey(const std::string& key) { Store().DeleteKey(key); }

bool HasKey(const std::string& key) { return Store().HasKey(key); }

void InitSelectedWorkspace() { SetString(kSelectedWorkspace, std::nullopt); }

void SetSelectedWorkspace(const std::string& workspaceId, identity::IdentityType identityType) {
  engine::json::Json record = engine::json::Json::object();
  record["workspaceId"] = workspaceId;
  record["identityType"] = static_cast<int>(identityType);
  SetString(kSelectedWorkspace, engine::json::Dump(record));
}

std::optional<SelectedWorskpace> GetSelectedWorkspace() {
  const std::string text = GetString(kSelectedWorkspace);
  // An absent key, a failed read and an empty text all arrive here as "" and count as no
  // selection.
  if (text.empty()) return std::nullopt;
  try {
    const auto record = engine::json::Parse(text);
    if (!record.is_object() || !record.contains("workspaceId") || !record["workspaceId"].is_string())
      return std::nullopt;
    SelectedWorskpace selected;
    selected.WorkspaceId = record["workspaceId"].get<std::string>();
    // 0 reads as AccessToken and any other integer as User; without an integer the struct's
    // default, User, stays.
    if (record.contains("identityType") && record["identityType"].is_number_integer())
      selected.IdentityType = record["identityType"].get<int>() == 0 ? IdentityType::AccessToken : IdentityType::User;
    return selected;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace identity::SPrefs
