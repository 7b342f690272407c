#pragma once
// The rights checks asked before something is shown or allowed. Only a signed-in user's own
// rights count here; a device's rights are the device manager's.
#include <optional>
#include <string>

#include "identity/Rights.h"

namespace identity {

class Identity;
class UserIdentity;

namespace AuthorizationHelper {

bool Can(const Identity* identity, WorkspaceRights right, const std::optional<std::string>& workspaceId);
bool GloballyCan(const Identity* identity, SystemRights right);
// Edit mode right, ManageExperiences on the workspace, the editor setting, and a device that
// supports the editor, tested in that order.
bool CanEdit(const UserIdentity* user, const std::optional<std::string>& workspaceId, bool editorEnabled,
             bool deviceSupportsEditor);

// CanEdit for the signed-in user, the settings' editor switch and the device profile.
bool CurrentUserCanEdit(const std::optional<std::string>& workspaceId);

}  // namespace AuthorizationHelper

}  // namespace identity
