/*
 * Reads and writes whole user objects by joining the storage helpers, which supply the text, to
 * the identity classes, which convert it to and from JSON.
 */
#include "identity/StoredIdentity.h"

#include "content/storage/SPrefs.h"
#include "content/storage/StorageHelper.h"

namespace content::StorageHelper {

std::optional<identity::OldUserData> ReadOldStoredUser() {
  auto text = ReadOldStoredUserText();
  if (!text) return std::nullopt;
  return identity::OldUserData::Parse(*text);
}

std::shared_ptr<identity::UserIdentity> ReadStoredUserIdentity() {
  auto text = ReadSecurePreferenceJson(identity::SecurePreferences::CurrentUser);
  if (!text) return nullptr;
  return identity::UserIdentity::FromJson(*text);
}

// Replaces the stored user under the same key that ReadStoredUserIdentity reads.
void WriteUserIdentity(const identity::UserIdentity& user) {
  identity::SPrefs::SetString(identity::SecurePreferences::CurrentUser, user.ToJson());
}

}  // namespace content::StorageHelper
