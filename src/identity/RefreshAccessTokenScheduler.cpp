#include "identity/RefreshAccessTokenScheduler.h"

#include <algorithm>
#include <chrono>

#include "engine/core/Log.h"
#include "identity/Identity.h"

namespace identity {

void RefreshAccessTokenScheduler::ScheduleRefresh(std::shared_ptr<Identity> identity) {
  if (!identity) return;
  identity_ = std::move(identity);
  // Renew once 0.8 of the token's lifetime has passed.
  const auto lifetime = identity_->ExpiresIn.TotalSeconds();
  const auto age = std::chrono::duration<double>(engine::Clock::UtcNow() - identity_->AuthTokenRetrievedTime).count();
  StopScheduling();
  ScheduleOnce(engine::json::TimeSpan::FromSeconds(std::max(0.0, lifetime * 0.8 - age)));
}

void RefreshAccessTokenScheduler::ForceRefreshToken(std::shared_ptr<Identity> identity) {
  if (!identity) return;
  identity_ = std::move(identity);
  StopScheduling();
  ScheduleOnce(engine::json::TimeSpan::Zero());
}

void RefreshAccessTokenScheduler::Run() {
  // The device token renewal itself comes with device registration.
  engine::Log::Info("Device token renewal due");
}

}  // namespace identity
