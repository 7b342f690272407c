/*
 * Runs the start-up migrations one after the other and keeps the one-time flags that tell which
 * are finished. The version-3 step comes first because it may write the user identity that the
 * next step reads and completes. The two later steps look up their flag in the store behind
 * Prefs() and set it only after their work has succeeded, so an interrupted or failed one runs
 * again at the next start.
 */
#include "content/migration/MigrationHelper.h"

#include <nlohmann/json.hpp>

#include "content/migration/StyleMigration.h"
#include "content/migration/V3Update.h"
#include "content/storage/SPrefs.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Log.h"
#include "engine/platform/PlayerPrefs.h"
#include "identity/Identity.h"
#include "identity/StoredIdentity.h"

namespace content::MigrationHelper {

namespace {
// Holds null until Prefs() is first called or a store is set.
std::shared_ptr<engine::PlayerPrefsStore>& PrefsHolder() {
  static std::shared_ptr<engine::PlayerPrefsStore> prefs;
  return prefs;
}

bool Empty(const std::optional<std::string>& s) { return !s || s->empty(); }
}  // namespace

// Creates the file store on first use, and again after Reset() or SetPrefs(nullptr). Don't keep
// the reference across those calls, since they may destroy the store behind it.
engine::PlayerPrefsStore& Prefs() {
  auto& prefs = PrefsHolder();
  if (!prefs) prefs = std::make_shared<engine::FilePlayerPrefs>();
  return *prefs;
}

void SetPrefs(std::shared_ptr<engine::PlayerPrefsStore> prefs) { PrefsHolder() = std::move(prefs); }
void Reset() { PrefsHolder().reset(); }

engine::Task<void> MigrateDataIfNeededAsync() {
  auto v3 = V3Update::MigrateDataIfNeededAsync();
  co_await v3;
  MigrateStoredUserIdentity();
  auto style = MigrateToStyleIfNeeded();
  co_await style;
  MigrateFromSelectedWorkspaceStringToSelectedWorkspaceObjectIfNeeded();
}

void MigrateStoredUserIdentity() {
  std::shared_ptr<identity::UserIdentity> user;
  try {
    user = StorageHelper::ReadStoredUserIdentity();
  } catch (const std::exception& e) {
    // Left as it is for the sign-in to deal with; the later migrations still run.
    engine::Log::Error("The stored user identity does not read: {}", e.what());
    return;
  }
  if (!user) return;
  // Earlier versions kept the token's answer beside the identity ("AuthToken"); the identity's
  // own members take what they lack from it.
  const std::string text = identity::SPrefs::GetString(identity::SecurePreferences::CurrentUser);
  // With exceptions turned off, text that does not parse gives a discarded value; is_object() is
  // false for it and the token step is passed over.
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_object()) {
    auto it = j.find("AuthToken");
    if (it != j.end() && it->is_object()) {
      const identity::Token token = identity::Token::Parse(it->dump());
      // Only gaps are filled: a RefreshToken "r1" in the identity stays even when the token
      // carries "r2", while a missing or empty one becomes "r2".
      if (Empty(user->RefreshToken)) user->RefreshToken = token.refresh_token;
      if (Empty(user->AccessToken)) user->AccessToken = token.access_token;
      if (Empty(user->ParentOrganizationId)) user->ParentOrganizationId = token.user_parent_organization_id;
    }
  }
  // Runs whenever an identity was read, with or without an "AuthToken", so the stored form is
  // renewed at each start.
  StorageHelper::WriteUserIdentity(*user);
}

engine::Task<void> MigrateToStyleIfNeeded() {
  // The presence of the key counts, not its value.
  if (Prefs().HasKey(MigrationFlag::MIGRATED_TO_STYLE)) co_return;
  bool done = false;
  try {
    auto migrate = StyleMigration::MigrateToStyleAsync();
    co_await migrate;
    done = true;
  } catch (const std::exception& e) {
    // Tried again at the next start.
    engine::Log::Warning("The style migration did not complete: {}", e.what());
  }
  if (!done) co_return;
  // Set only after every document went through; setting it earlier would leave the remaining ones
  // in the old form for good after a failure.
  Prefs().SetInt(MigrationFlag::MIGRATED_TO_STYLE, 1);
  Prefs().Save();
}

void MigrateFromSelectedWorkspaceStringToSelectedWorkspaceObjectIfNeeded() {
  try {
    if (Prefs().HasKey(MigrationFlag::MIGRATED_TO_SELECTED_WORKSPACE_OBJECT)) return;
    const std::string workspace = identity::SPrefs::GetString(identity::SecurePreferences::SelectedWorkspace);
    identity::SPrefs::SetSelectedWorkspace(workspace, identity::IdentityType::User);
    // Comes after the workspace is stored: if either call above throws, the flag stays unset and
    // the next start tries again.
    Prefs().SetInt(MigrationFlag::MIGRATED_TO_SELECTED_WORKSPACE_OBJECT, 1);
    Prefs().Save();
  } catch (const std::exception& e) {
    engine::Log::Warning("The selected-workspace migration did not complete: {}", e.what());
  }
}

}  // namespace content::MigrationHelper
