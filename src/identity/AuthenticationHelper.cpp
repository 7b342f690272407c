#include "identity/AuthenticationHelper.h"

#include "app/Config.h"
#include "app/MainScript.h"
#include "content/storage/StorageHelper.h"
#include "identity/Identity.h"
#include "telemetry/InsightsManager.h"

namespace identity::AuthenticationHelper {

engine::Task<bool> TryAutoLoginAsync(bool /*useRefreshToken*/, bool /*returnToLanding*/, bool /*logBackAfterCode*/) {
  auto settings = app::Config::settings();
  if (settings && settings->IsClassroomContext()) {
    if (auto* main = app::Config::mainScript.get()) main->ShowLogin();
    co_return false;
  }
  Logout(true, std::nullopt);
  co_return false;
}

void Logout(bool cleanUser, std::optional<std::string> errorMessage) {
  app::MainScript* main = app::Config::mainScript.get();
  if (cleanUser) {
    if (main && main->CurrentUser && !main->CurrentUser->Id.empty())
      telemetry::InsightsManager::UIEvent(telemetry::InsightsManager::UIEventType::Logout,
                                          main->CurrentUser->DisplayName);
    content::StorageHelper::DeleteNecessaryLogoutSecurePreferences();
  }
  if (!main) return;
  main->CurrentUser.reset();
  main->ShowMainState(std::move(errorMessage));
}

engine::Task<bool> RefreshTokenAsync(bool /*isAutoRefresh*/) {
  // No token renewal yet: report that nothing was renewed.
  co_return false;
}

engine::Task<void> RefreshExperienceListAsync() { co_return; }

}  // namespace identity::AuthenticationHelper
