/*
 * Decides whether the user or the device counts for access, workspace names and server requests.
 * GetInUseIdentity picks one from the shell session and IdentityEvents, and GetAccessTokenAsync
 * asks that one for its token. The player encryption right is cached in an atomic flag, refreshed
 * on each user change, so that reading it touches no user object.
 */
#include "identity/IdentityHelper.h"

#include <atomic>

#include "content/storage/ObfuscationHelper.h"
#include "identity/AuthorizationHelper.h"
#include "identity/IdentityEvents.h"

#include "common/Config.h"
#include "common/Shell.h"
#include "identity/DeviceManager.h"
#include "identity/Identity.h"

namespace identity::IdentityHelper {

bool HasAnyAccess(const UserIdentity* user, const DeviceManager* deviceManager) {
  if (user) return true;
  if (!deviceManager || !deviceManager->IsRegistered()) return false;
  const auto names = deviceManager->GetWorkspaceNames();
  if (!names || names->empty()) return false;
  const app::IShellSession* shell = app::Shell::Session();
  // Without a shell session the device counts as offline, and its offline permission decides.
  const bool online = shell && shell->IsOnline();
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

std::shared_ptr<Identity> GetInUseIdentity() {
  const app::IShellSession* shell = app::Shell::Session();
  const DeviceManager* devices = IdentityEvents::Devices();
  if (!devices && shell) devices = shell->CurrentDeviceManager();
  std::shared_ptr<Identity> device = devices ? devices->Identity() : nullptr;
  const std::optional<IdentityType> owner = shell ? shell->SelectedWorkspaceOwner() : std::nullopt;
  // The owner of the selected workspace comes before the sign-in state: a device workspace uses
  // the device identity even while a user is signed in.
  if (owner == IdentityType::AccessToken) return device;
  auto user = IdentityEvents::CurrentUser();
  // For a workspace owned by a user the result may be null; it does not fall back to the device.
  if (owner == IdentityType::User || user) return user;
  return device;
}

engine::Task<std::optional<std::string>> GetAccessTokenAsync() {
  // This local pointer keeps the identity alive across the await, even if the user changes
  // meanwhile.
  std::shared_ptr<Identity> identity = GetInUseIdentity();
  if (!identity) co_return std::nullopt;
  auto token = identity->GetAccessTokenAsync();
  co_return co_await token;
}

namespace {
std::atomic<bool> g_paddingRight{false};
}  // namespace

engine::ScopedSubscription InstallPaddingRightCheck() {
  // Set before the check is installed, so its first answer already fits the current user; later
  // changes arrive through the subscription.
  g_paddingRight = AuthorizationHelper::GloballyCan(IdentityEvents::CurrentUser().get(), SystemRights::EnablePlayerEncryption);
  content::ObfuscationHelper::SetFeatureFlagCheck([] { return g_paddingRight.load(); });
  return IdentityEvents::UserChanged().Subscribe([](std::shared_ptr<UserIdentity> user) {
    g_paddingRight = AuthorizationHelper::GloballyCan(user.get(), SystemRights::EnablePlayerEncryption);
  });
}

}  // namespace identity::IdentityHelper
