/*
 * Times and starts the renewal of the device token. ScheduleRefresh and ForceRefreshToken replace
 * a pending run with a new single one, and Run passes the request on to the DeviceManager.
 */
#include "identity/RefreshAccessTokenScheduler.h"

#include <algorithm>
#include <chrono>

#include "engine/core/Clock.h"
#include "identity/DeviceManager.h"
#include "identity/Identity.h"
#include "identity/IdentityEvents.h"

namespace identity {

engine::json::TimeSpan RefreshAccessTokenScheduler::ComputeNextRefreshTokenTiming(const Identity& identity) {
  const auto now = engine::Clock::UtcNow();
  auto due = identity.RefreshNeededTime();
  // With a lifetime of 0 and a token that arrived 10 seconds ago, the result is at least 50
  // seconds.
  if (identity.ExpiresIn.Ticks() <= 0) due = std::max(due, identity.AuthTokenRetrievedTime + std::chrono::seconds(MinimumRefreshSeconds));
  const double seconds = std::chrono::duration<double>(due - now).count();
  return engine::json::TimeSpan::FromSeconds(std::max(0.0, seconds));
}

void RefreshAccessTokenScheduler::ScheduleRefresh(std::shared_ptr<Identity> identity) {
  if (!identity) return;
  StopScheduling();
  ScheduleOnce(ComputeNextRefreshTokenTiming(*identity));
}

void RefreshAccessTokenScheduler::ForceRefreshToken(std::shared_ptr<Identity> /*identity*/) {
  StopScheduling();
  ForceRefresh = true;
  ScheduleOnce(engine::json::TimeSpan::Zero());
}

namespace {
engine::Task<void> RunRenewal(DeviceManager* manager, bool force) {
  auto renew = manager->SecureRefreshAccessTokenIfNeededAsync(force);
  co_await renew;
}
}  // namespace

void RefreshAccessTokenScheduler::Run() {
  // Returning here leaves ForceRefresh set, so a forced request that meets an offline moment still
  // forces the next run that gets through.
  if (!IdentityEvents::IsOnline() || !Manager) return;
  const bool force = ForceRefresh;
  auto task = RunRenewal(Manager, force);
  ForceRefresh = false;
  // Fire and forget: a failed renewal is reported by the task and ends this run.
  (void)task;
}

}  // namespace identity
