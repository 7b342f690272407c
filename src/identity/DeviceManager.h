#pragma once
// The registered device's identity, rights and workspaces. Until device registration exists no
// device is ever loaded, so every query answers "not registered".
#include <map>
#include <optional>
#include <string>

#include "engine/core/Clock.h"
#include "engine/core/Object.h"
#include "engine/core/Task.h"

namespace identity {

class RefreshAccessTokenScheduler;

class DeviceManager {
 public:
  explicit DeviceManager(RefreshAccessTokenScheduler* refreshScheduler);

  // Loads the stored device, schedules its token renewal and refreshes its information.
  engine::Task<void> TryLoadStoredDevice();
  void ScheduleRefresh();
  void ForceRefreshToken();
  engine::Task<void> RefreshDeviceInformation();

  bool IsRegistered() const { return false; }
  bool isInitializingDevice = false;
  std::optional<std::map<std::string, std::string>> GetWorkspaceNames() const { return std::nullopt; }
  std::optional<std::string> DeviceId() const { return std::nullopt; }
  std::optional<std::string> DeviceDisplayName() const { return std::nullopt; }
  std::optional<engine::Clock::TimePoint> OfflineAccessExpirationTime() const { return std::nullopt; }
  bool Can(const std::string& right, const std::string& workspaceId) const;
  bool CanAccessWorkspacesOffline() const { return false; }

 private:
  engine::Handle<RefreshAccessTokenScheduler> refreshScheduler_;
};

}  // namespace identity
