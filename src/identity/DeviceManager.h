#pragma once
// The registered device for the whole run: registration after the device flow, the start-up
// load, the fetch of its workspaces, rights, experiences and information, the renewal of its
// token under one process-wide lock, the device information push, and its logout. Main thread:
// every awaited step resumes there; only the token request itself runs on the pool.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/AsyncSemaphore.h"
#include "engine/core/Clock.h"
#include "engine/core/Object.h"
#include "engine/core/Task.h"
#include "engine/json/TimeSpan.h"
#include "identity/Device.h"

namespace identity {

class RefreshAccessTokenScheduler;

// Why a renewal failed.
class UnauthorizedAccessException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class RenewalTimeoutException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DeviceManager {
 public:
  // What the manager asks of the shell; each may be empty (tests, no shell).
  struct Shell {
    std::function<void(std::optional<std::string>)> showMainState;
    std::function<void()> registerPushScheduler;
    std::function<void()> destroyPushScheduler;
  };

  explicit DeviceManager(RefreshAccessTokenScheduler* refreshScheduler, Shell shell = {});
  ~DeviceManager();
  DeviceManager(const DeviceManager&) = delete;
  DeviceManager& operator=(const DeviceManager&) = delete;

  // Registers the device of a successful device flow; false (and logged out) when its fetch fails.
  engine::Task<bool> InitDevice(AugmentedTokenResponse token);
  engine::Task<void> TryLoadStoredDevice();
  engine::Task<void> RefreshDeviceInformation();
  engine::Task<void> SafeFetchDeviceRightsAndInformation();
  // Renews when due (or forced), one renewal at a time in the whole process.
  engine::Task<void> SecureRefreshAccessTokenIfNeededAsync(bool forceRefreshToken);
  engine::Task<void> RefreshAccesTokenInternalAsync();
  void ScheduleRefresh();
  void ForceRefreshToken();
  void Logout(std::optional<std::string> errorMessage);
  engine::Task<void> PushDeviceInformationAsync();

  bool IsRegistered() const { return device_ != nullptr; }
  bool isInitializingDevice = false;
  std::optional<std::map<std::string, std::string>> GetWorkspaceNames() const;
  std::optional<std::string> DeviceId() const;
  std::optional<std::string> DeviceDisplayName() const;
  std::optional<std::string> DeviceParentOrganizationId() const;
  std::optional<std::string> ParentOrganizationDisplayName() const;
  std::optional<engine::Clock::TimePoint> TokenExpirationDate() const;
  std::optional<engine::Clock::TimePoint> OfflineAccessExpirationTime() const;
  bool CanAccessWorkspacesOffline() const;
  bool Can(WorkspaceRights right, const std::string& workspaceId) const;
  // The device identity, or none.
  std::shared_ptr<AccessTokenIdentity> Identity() const { return device_ ? device_->AccessTokenIdentity : nullptr; }

  static constexpr int MaxRefreshRetryCount = 3;
  static constexpr int RefreshDelayMs = 30000;
  // The one-slot lock of every renewal in the process.
  static engine::AsyncSemaphore& RefreshAccessTokenAsyncLock();

 private:
  void Adopt(std::shared_ptr<Device> device);
  void Store() const;

  engine::Handle<RefreshAccessTokenScheduler> refreshScheduler_;
  Shell shell_;
  std::shared_ptr<Device> device_;
  int refreshTokenDelayMs_ = 0;
  // False once this manager is gone: identities handed out and running tasks check it before
  // they touch the manager again.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace identity
