/*
 * Keeps the secure preferences in a secret store and empties a legacy source into it along the
 * way. The four access methods first run the migration for their name and then go to the store.
 * InstallPersistent builds the store, the optional legacy source and the preferences object, and
 * moves the known keys before it installs the object.
 */
#include "identity/SecretStorePreferences.h"

#include "common/ErrorReport.h"
#include "content/storage/SPrefs.h"
#include "engine/core/Log.h"
#include "engine/platform/DataFolder.h"
#include "identity/Cryptor.h"

namespace identity {

SecretStorePreferences::SecretStorePreferences(std::shared_ptr<engine::SecretStore> store,
                                               std::shared_ptr<LegacyPreferenceSource> legacy)
    : store_(std::move(store)), legacy_(std::move(legacy)) {}

void SecretStorePreferences::MigrateSettingToEncrypted(const std::string& name) {
  if (!legacy_) return;
  // Makes lookup, store and removal one step, so two threads using the same name cannot both move
  // its entry.
  std::lock_guard lock(migrateMutex_);
  const std::string legacyName = Cryptor::Hash(name);
  const auto text = legacy_->Get(legacyName);
  if (!text) return;
  std::string plain;
  try {
    plain = Cryptor::Decrypt(*text, SPrefs::Settings().LegacyEncryptionKey);
  } catch (const Cryptor::DecryptException& e) {
    // Reported without the name or value: both may be secrets.
    app::ErrorReport::Report(std::string("A legacy secure preference could not be read and was removed: ") +
                                    e.what());
    legacy_->Delete(legacyName);
    return;
  }
  // Stored before the legacy entry is deleted: if Set throws, the old entry is still there for the
  // next access. A value already in the store under this name is overwritten.
  store_->Set(name, plain);
  legacy_->Delete(legacyName);
}

PlayerPrefsLegacySource::PlayerPrefsLegacySource(std::shared_ptr<engine::PlayerPrefsStore> prefs)
    : prefs_(std::move(prefs)) {}

std::optional<std::string> PlayerPrefsLegacySource::Get(const std::string& name) {
  std::lock_guard lock(m_);
  if (!prefs_ || !prefs_->HasKey(name)) return std::nullopt;
  return prefs_->GetString(name);
}

void PlayerPrefsLegacySource::Delete(const std::string& name) {
  std::lock_guard lock(m_);
  if (!prefs_ || !prefs_->HasKey(name)) return;
  prefs_->DeleteKey(name);
  // Writes the removal out at once, so that a moved entry does not come back at the next start.
  prefs_->Save();
}

void SecretStorePreferences::MigrateKnownKeys() {
  const auto settings = SPrefs::Settings();
  namespace K = SecurePreferences;
  // Nine keys under four salts make 36 lookups; names without a legacy entry cost nothing more.
  for (const char* key : {K::LastUser, K::CurrentUser, K::CurrentDevice, K::StayLogged, K::HadViewAdvancedSettingsRight,
                          K::ExperiencesLaunchedWithCode, K::SelectedProgram, K::SelectedWorkspace, K::MigratedToV3})
    for (const std::string& salt : {settings.StringSalt, settings.IntSalt, settings.FloatSalt, settings.BoolSalt})
      MigrateSettingToEncrypted(salt + key);
}

void SecretStorePreferences::InstallPersistent(std::shared_ptr<engine::PlayerPrefsStore> prefs) {
  auto store = std::make_shared<engine::SecretStore>(engine::DataFolder::EnsureExists() / DefaultFileName());
  std::shared_ptr<LegacyPreferenceSource> legacy;
  if (prefs) legacy = std::make_shared<PlayerPrefsLegacySource>(std::move(prefs));
  auto preferences = std::make_shared<SecretStorePreferences>(std::move(store), std::move(legacy));
  preferences->MigrateKnownKeys();
  content::SecurePreferenceStore::Install(std::move(preferences));
}

void SecretStorePreferences::Set(const std::string& name, const std::string& value) {
  // Moving the old entry first matters: left behind, it would overwrite the new value at the next
  // access.
  MigrateSettingToEncrypted(name);
  store_->Set(name, value);
}

std::optional<std::string> SecretStorePreferences::Get(const std::string& name) {
  MigrateSettingToEncrypted(name);
  return store_->Get(name);
}

bool SecretStorePreferences::Contains(const std::string& name) {
  MigrateSettingToEncrypted(name);
  return store_->Contains(name);
}

void SecretStorePreferences::Delete(const std::string& name) {
  // Clears the legacy entry too; otherwise the next read would bring the deleted name back.
  MigrateSettingToEncrypted(name);
  store_->Delete(name);
}

}  // namespace identity
