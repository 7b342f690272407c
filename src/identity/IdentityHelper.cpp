#include "identity/IdentityHelper.h"

#include "app/Config.h"
#include "app/MainScript.h"
#include "identity/DeviceManager.h"
#include "identity/Identity.h"

namespace identity::IdentityHelper {

bool HasAnyAccess(const UserIdentity* user, const DeviceManager* deviceManager) {
  if (user) return true;
  if (!deviceManager || !deviceManager->IsRegistered()) return false;
  const auto names = deviceManager->GetWorkspaceNames();
  if (!names || names->empty()) return false;
  const app::MainScript* main = app::Config::mainScript.get();
  const bool online = main && main->IsOnline();
  return online || deviceManager->CanAccessWorkspacesOffline();
}

std::map<std::string, std::string> GetAllWorkspaceNames(const UserIdentity* user, const DeviceManager* deviceManager) {
  std::map<std::string, std::string> names;
  if (user) names = user->WorkspaceNames;
  if (deviceManager)
    if (auto device = deviceManager->GetWorkspaceNames())
      for (const auto& [id, name] : *device) names.emplace(id, name);
  return names;
}

}  // namespace identity::IdentityHelper
