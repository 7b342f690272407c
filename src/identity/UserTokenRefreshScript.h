#pragma once
// Renews the signed-in user's token once 0.8 of its lifetime has passed (wall-clock time, so a
// long session never sends an expired token). One renewal at a time; after a renewal that did
// not bring a new token, the next try waits RetryDelay.
#include <chrono>

#include "engine/core/Clock.h"
#include "engine/core/Component.h"
#include "engine/core/Task.h"

namespace identity {

class UserTokenRefreshScript : public engine::Component {
 public:
  static constexpr std::chrono::seconds RetryDelay{30};
  void Update() override;

 private:
  engine::Task<void> Renew();
  bool running_ = false;
  engine::Clock::TimePoint nextTry_{};
};

}  // namespace identity
