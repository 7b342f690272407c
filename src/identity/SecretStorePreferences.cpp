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
  store_->Set(name, plain);
  legacy_->Delete(legacyName);
}

void SecretStorePreferences::InstallPersistent() {
  auto store = std::make_shared<engine::SecretStore>(engine::DataFolder::EnsureExists() / DefaultFileName());
  // The desktop has no plain preference store of an earlier version: nothing to migrate.
  content::SecurePreferenceStore::Install(std::make_shared<SecretStorePreferences>(std::move(store), nullptr));
}

void SecretStorePreferences::Set(const std::string& name, const std::string& value) {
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
  MigrateSettingToEncrypted(name);
  store_->Delete(name);
}

}  // namespace identity
