/*
 * Checks on each update whether the user's token is due and, if so, starts one renewal, with
 * running_ barring a second.
 */
#include "identity/UserTokenRefreshScript.h"

#include "identity/AuthenticationHelper.h"
#include "identity/IdentityEvents.h"

namespace identity {

void UserTokenRefreshScript::Update() {
  if (running_) return;
  auto user = IdentityEvents::CurrentUser();
  if (!user || !user->RefreshToken || user->RefreshToken->empty() || !user->DoesAccessTokenNeedRefresh()) return;
  const auto now = engine::Clock::UtcNow();
  if (now < nextTry_ || !IdentityEvents::IsOnline()) return;
  running_ = true;
  // Counted from the start of the attempt, not from its end.
  nextTry_ = now + RetryDelay;
  (void)Renew();
}

engine::Task<void> UserTokenRefreshScript::Renew() {
  // Held across the wait because the component may be destroyed meanwhile.
  const auto life = this->life();
  auto refresh = AuthenticationHelper::RefreshTokenAsync(true);
  co_await refresh;
  if (life->alive) running_ = false;
}

}  // namespace identity
