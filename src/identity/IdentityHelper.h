#pragma once
// Which identity gives access to what.
#include <map>
#include <memory>
#include <string>

namespace identity {

class DeviceManager;
class UserIdentity;

namespace IdentityHelper {

// A user is signed in, or a registered device has workspaces and is online or allowed offline.
bool HasAnyAccess(const UserIdentity* user, const DeviceManager* deviceManager);
// The user's workspace names, then the device's ones not already present.
std::map<std::string, std::string> GetAllWorkspaceNames(const UserIdentity* user, const DeviceManager* deviceManager);

}  // namespace IdentityHelper

}  // namespace identity
