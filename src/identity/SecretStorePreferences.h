#pragma once
// The persistent back end of the secure preferences: the owner-only secret store file, with the
// one-way move of legacy entries. Every access of a name first looks for a legacy entry under
// Cryptor::Hash(name); one found is decrypted, stored under the name and removed from the legacy
// source. A legacy entry that does not decrypt is removed and reported once, so it cannot block
// its name for ever.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "content/storage/SecurePreferenceStore.h"
#include "engine/platform/PlayerPrefs.h"
#include "engine/platform/SecretStore.h"

namespace identity {

// Where entries of an older installation are read from (and removed once moved).
class LegacyPreferenceSource {
 public:
  virtual ~LegacyPreferenceSource() = default;
  virtual std::optional<std::string> Get(const std::string& name) = 0;
  virtual void Delete(const std::string& name) = 0;
};

// The legacy entries of the engine's plain player-preference store (where earlier versions kept
// them, under hashed names with encrypted values). The store is shared with the start-up
// migrations, which use it on the main thread before any pool task stores an identity.
class PlayerPrefsLegacySource : public LegacyPreferenceSource {
 public:
  explicit PlayerPrefsLegacySource(std::shared_ptr<engine::PlayerPrefsStore> prefs);
  std::optional<std::string> Get(const std::string& name) override;
  void Delete(const std::string& name) override;

 private:
  std::shared_ptr<engine::PlayerPrefsStore> prefs_;
  std::mutex m_;
};

class SecretStorePreferences : public content::SecurePreferenceStore {
 public:
  // legacy may be null: nothing to migrate (no plain preference store exists on the desktop).
  SecretStorePreferences(std::shared_ptr<engine::SecretStore> store, std::shared_ptr<LegacyPreferenceSource> legacy);

  void Set(const std::string& name, const std::string& value) override;
  std::optional<std::string> Get(const std::string& name) override;
  bool Contains(const std::string& name) override;
  void Delete(const std::string& name) override;

  // The store file under the data folder (created on first write).
  static std::string DefaultFileName() { return "secure-preferences.json"; }
  // Installs the persistent store of the data folder as the secure preferences' back end, with
  // the legacy entries of prefs (the player-preference store; none: nothing to migrate). The
  // entries of every known key are moved at once, on the installing thread.
  static void InstallPersistent(std::shared_ptr<engine::PlayerPrefsStore> prefs = nullptr);
  // Moves the legacy entries of the known keys under all four salts now.
  void MigrateKnownKeys();

 private:
  void MigrateSettingToEncrypted(const std::string& name);

  std::shared_ptr<engine::SecretStore> store_;
  std::shared_ptr<LegacyPreferenceSource> legacy_;
  std::mutex migrateMutex_;
};

}  // namespace identity
