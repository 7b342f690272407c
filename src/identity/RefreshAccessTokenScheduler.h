#pragma once
// The device-token renewal job, placed on the main object and handed to the DeviceManager, which
// tells it the manager to call while that manager lives.
#include <memory>

#include "common/BaseScheduler.h"
#include "engine/json/TimeSpan.h"

namespace identity {

class DeviceManager;
class Identity;

class RefreshAccessTokenScheduler : public app::BaseScheduler {
 public:
  // A token without a lifetime (0 or absent) is renewed no sooner than this after its arrival,
  // so such a token never drives a tight loop of renewals.
  static constexpr int MinimumRefreshSeconds = 60;

  // Cancels a pending run; one run at the identity's refresh time.
  void ScheduleRefresh(std::shared_ptr<Identity> identity);
  // Cancels a pending run; a forced renewal at once.
  void ForceRefreshToken(std::shared_ptr<Identity> identity);
  // From now to the identity's refresh time (0 when past; the floor for a lifetime of 0).
  static engine::json::TimeSpan ComputeNextRefreshTokenTiming(const Identity& identity);
  // Online: the renewal (forced when asked); offline: nothing, and nothing is armed.
  void Run() override;

  bool ForceRefresh = false;
  DeviceManager* Manager = nullptr;
};

}  // namespace identity
