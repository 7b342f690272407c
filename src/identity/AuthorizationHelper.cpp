/*
 * Answers rights questions from the lists kept on a signed-in user, sending no request and
 * changing nothing. One lookup is per workspace and one is global; CanEdit joins them with two
 * switches, and CurrentUserCanEdit feeds it from the live session and configuration. Missing data
 * at any step counts as a refusal.
 */
#include "identity/AuthorizationHelper.h"

#include <algorithm>

#include "common/Config.h"
#include "identity/Identity.h"
#include "identity/IdentityEvents.h"

namespace identity::AuthorizationHelper {

bool Can(const Identity* identity, WorkspaceRights right, const std::optional<std::string>& workspaceId) {
  // The cast gives null both for a null identity and for one that is not a user, so either is
  // refused here.
  const auto* user = dynamic_cast<const UserIdentity*>(identity);
  if (!user || !user->GroupRights || !workspaceId) return false;
  auto it = user->GroupRights->find(*workspaceId);
  if (it == user->GroupRights->end()) return false;
  return std::find(it->second.begin(), it->second.end(), right) != it->second.end();
}

bool GloballyCan(const Identity* identity, SystemRights right) {
  const auto* user = dynamic_cast<const UserIdentity*>(identity);
  if (!user || !user->SystemRights) return false;
  return std::find(user->SystemRights->begin(), user->SystemRights->end(), right) != user->SystemRights->end();
}

bool CanEdit(const UserIdentity* user, const std::optional<std::string>& workspaceId, bool editorEnabled,
             bool deviceSupportsEditor) {
  return GloballyCan(user, SystemRights::EnablePlayerEditMode) && Can(user, WorkspaceRights::ManageExperiences, workspaceId) &&
         editorEnabled && deviceSupportsEditor;
}

bool CurrentUserCanEdit(const std::optional<std::string>& workspaceId) {
  auto user = IdentityEvents::CurrentUser();
  auto settings = app::Config::settings();
  // Without settings the editor counts as switched off.
  return CanEdit(user.get(), workspaceId, settings && settings->EnableEditor, app::Config::DeviceSettings().SupportsEditorInVR());
}

}  // namespace identity::AuthorizationHelper
