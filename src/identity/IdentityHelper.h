#pragma once
// Which identity gives access to what.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Event.h"
#include "engine/core/Task.h"

namespace identity {

class DeviceManager;
class Identity;
class UserIdentity;

namespace IdentityHelper {

// A user is signed in, or a registered device has workspaces and is online or allowed offline.
bool HasAnyAccess(const UserIdentity* user, const DeviceManager* deviceManager);
// The user's workspace names, then the device's ones not already present.
std::map<std::string, std::string> GetAllWorkspaceNames(const UserIdentity* user, const DeviceManager* deviceManager);
// The identity server requests use: the signed-in user, else the registered device, else none.
std::shared_ptr<Identity> GetInUseIdentity();
// Its access token (a device may renew it first); none without an identity.
engine::Task<std::optional<std::string>> GetAccessTokenAsync();

// The media head padding asks whether the signed-in user holds EnablePlayerEncryption. The
// answer is kept as the user changes, so the check is safe from the download threads; the
// subscription keeps it current while it lives.
engine::ScopedSubscription InstallPaddingRightCheck();

}  // namespace IdentityHelper

}  // namespace identity
