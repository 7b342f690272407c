/*
 * Stores strings and flags as text under salt plus key, in whichever back end is current at the
 * call. Settings and store are fetched anew by each operation, so a Configure or Install affects
 * later calls, and entries written under other salts are no longer found. GetString and GetBool
 * turn exceptions into the default; writes, deletions and HasKey let them through. The selected
 * workspace is a JSON record built on top of the string functions.
 */
#include "content/storage/SPrefs.h"

#include <charconv>
#include <exception>
#include <memory>
#include <mutex>

#include "content/storage/SecurePreferenceStore.h"
#include "engine/json/Json.h"

namespace identity::SPrefs {

namespace {

// Guards the pointer in the slot, not the settings behind it: those are const once published, so a
// reader can go on using its copy of the pointer after the lock is released.
std::mutex g_settingsMutex;
// Call only with g_settingsMutex held, since the returned reference is the shared slot itself.
std::shared_ptr<const SecureStoreSettings>& SettingsSlot() {
  static std::shared_ptr<const SecureStoreSettings> s = std::make_shared<SecureStoreSettings>();
  return s;
}
std::shared_ptr<const SecureStoreSettings> CurrentSettings() {
  std::lock_guard lock(g_settingsMutex);
  return SettingsSlot();
}

std::shared_ptr<content::SecurePreferenceStore> Back() { return content::SecurePreferenceStore::Current(); }

}  // namespace

SecureStoreSettings Settings() { return *CurrentSettings(); }

void Configure(SecureStoreSettings settings) {
  std::lock_guard lock(g_settingsMutex);
  SettingsSlot() = std::make_shared<const SecureStoreSettings>(std::move(settings));
}

void ResetSettings() { Configure(SecureStoreSettings{}); }

void SetString(const std::string& key, const std::optional<std::string>& value) {
  const std::string name = CurrentSettings()->StringSalt + key;
  if (value) Back()->Set(name, *value);
  else Back()->Delete(name);
}

// A failing back end and an absent entry give the same answer, so a caller cannot tell them apart
// here.
std::string GetString(const std::string& key, const std::string& defaultValue) {
  try {
    auto value = Back()->Get(CurrentSettings()->StringSalt + key);
    return value ? *value : defaultValue;
  } catch (const std::exception&) {
    return defaultValue;
  }
}

void SetBool(const std::string& key, bool value) { Back()->Set(CurrentSettings()->BoolSalt + key, value ? "1" : "0"); }

// The whole text must be one integer: "0" is false, "2" is true, while "1x", "true" and a number
// too large for int leave the default in place.
bool GetBool(const std::string& key, bool defaultValue) {
  int value = defaultValue ? 1 : 0;
  try {
    auto back = Back();
    const std::string name = CurrentSettings()->BoolSalt + key;
    if (back->Contains(name)) {
      const auto text = back->Get(name);
      if (text && !text->empty()) {
        int parsed = 0;
        const char* end = text->data() + text->size();
        auto [ptr, ec] = std::from_chars(text->data(), end, parsed);
        if (ec == std::errc() && ptr == end) value = parsed;
      }
    }
  } catch (const std::exception&) {
  }
  return value != 0;
}

// The key alone does not tell which type it was stored as, so the entry is deleted under each
// salt. An exception stops the loop and leaves the remaining names in place.
void DeleteKey(const std::string& key) {
  const auto s = CurrentSettings();
  auto back = Back();
  for (const std::string* salt : {&s->StringSalt, &s->IntSalt, &s->FloatSalt, &s->BoolSalt}) back->Delete(*salt + key);
}

bool HasKey(const std::string& key) {
  const auto s = CurrentSettings();
  auto back = Back();
  for (const std::string* salt : {&s->StringSalt, &s->IntSalt, &s->FloatSalt, &s->BoolSalt})
    if (back->Contains(*salt + key)) return true;
  return false;
}

void InitSelectedWorkspace() { SetString(SecurePreferences::SelectedWorkspace, std::nullopt); }

void SetSelectedWorkspace(const std::string& workspaceId, identity::IdentityType identityType) {
  engine::json::Json record = engine::json::Json::object();
  record["workspaceId"] = workspaceId;
  record["identityType"] = static_cast<int>(identityType);
  SetString(SecurePreferences::SelectedWorkspace, engine::json::Dump(record));
}

// A missing or non-text workspace id voids the record. The identity type is optional: 0 gives
// AccessToken, another integer gives User, and an absent or non-integer value keeps the default,
// User.
std::optional<SelectedWorskpace> GetSelectedWorkspace() {
  const std::string text = GetString(SecurePreferences::SelectedWorkspace);
  if (text.empty()) return std::nullopt;
  try {
    const auto record = engine::json::Parse(text);
    if (!record.is_object() || !record.contains("workspaceId") || !record["workspaceId"].is_string())
      return std::nullopt;
    SelectedWorskpace selected;
    selected.WorkspaceId = record["workspaceId"].get<std::string>();
    if (record.contains("identityType") && record["identityType"].is_number_integer())
      selected.IdentityType = record["identityType"].get<int>() == 0 ? IdentityType::AccessToken : IdentityType::User;
    return selected;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace identity::SPrefs
