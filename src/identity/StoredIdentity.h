#pragma once
// The users kept on the device: the signed-in user in the secure preferences ("CurrentUser") and
// the legacy stored user ("user.json"). They sit beside the storage helpers they build on, under
// the same names.
#include <memory>
#include <optional>

#include "identity/Identity.h"
#include "identity/OldUserData.h"

namespace content::StorageHelper {

// The legacy stored user ("user.json") parsed, or none when the file does not exist; a text that
// does not parse raises the reader's error; JSON null reads as none.
std::optional<identity::OldUserData> ReadOldStoredUser();

// None for an absent or empty key or the JSON literal null; a text that does not parse raises
// the reader's error.
std::shared_ptr<identity::UserIdentity> ReadStoredUserIdentity();
void WriteUserIdentity(const identity::UserIdentity& identity);

}  // namespace content::StorageHelper
