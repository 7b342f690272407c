/*
 * Holds the one registered device and carries it through its life. InitDevice and
 * TryLoadStoredDevice bring it in through Adopt, successful fetches and renewals write it back
 * with Store, and Logout erases it. SecureRefreshAccessTokenIfNeededAsync takes the process-wide
 * slot before it calls RefreshAccesTokenInternalAsync, which talks to the server. A logout, a
 * replacement or the end of the manager can happen during a co_await, so the coroutines that use
 * the manager afterwards keep copies of alive_ and device_ or check them again on resuming.
 */
#include "identity/DeviceManager.h"

#include <sys/utsname.h>

#include <exception>
#include <fstream>

#include "common/ApplicationState.h"
#include "common/ServerUrls.h"
#include "common/Strings.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Async.h"
#include "engine/core/Log.h"
#include "identity/DeviceAuthenticationRequestHelper.h"
#include "identity/DeviceMetadata.h"
#include "identity/IdentityEvents.h"
#include "identity/RefreshAccessTokenScheduler.h"
#include "identity/net/HttpClientHelpers.h"

namespace identity {

namespace json = engine::json;

namespace {

// Releases the renewal slot on every exit, failures included.
// Due for renewal; a token without a lifetime only after the scheduler's floor, so requests
// never renew it over and over.
bool NeedsRefresh(const AccessTokenIdentity& identity) {
  if (!identity.DoesAccessTokenNeedRefresh()) return false;
  // A positive lifetime makes the identity's own answer final; only a token without one goes on to
  // the age test.
  if (identity.ExpiresIn.Ticks() > 0) return true;
  return engine::Clock::UtcNow() - identity.AuthTokenRetrievedTime >=
         std::chrono::seconds(RefreshAccessTokenScheduler::MinimumRefreshSeconds);
}

struct SlotGuard {
  engine::AsyncSemaphore& lock;
  ~SlotGuard() { lock.Release(); }
};

// System name and machine type, such as "Linux x86_64".
std::string DeviceModel() {
  utsname u{};
  if (uname(&u) != 0) return "Unknown";
  return std::string(u.sysname) + " " + u.machine;
}

// 0..1, or none when the machine reports no battery.
std::optional<double> BatteryLevel() {
  std::ifstream in("/sys/class/power_supply/BAT0/capacity");
  int percent = -1;
  // A reading of 87 gives 0.87. The range is tested before the division, so a missing file, text
  // that is no number or a value such as 120 ends as none.
  if (in >> percent && percent >= 0 && percent <= 100) return percent / 100.0;
  return std::nullopt;
}

// A value that cannot be found out is sent as JSON null instead of being left out, so each update
// has the same keys. A negative disk figure counts as unknown.
json::Json DeviceInformationUpdate() {
  json::Json j = json::Json::object();
  j["unityDeviceId"] = DeviceMetadata::DeviceUniqueId();
  j["appVersion"] = app::AppState::appVersion ? json::Json(*app::AppState::appVersion) : json::Json(nullptr);
  j["unityDeviceModel"] = DeviceModel();
  j["unityDeviceType"] = "Desktop";
  const auto battery = BatteryLevel();
  j["batteryLevel"] = battery ? json::Json(*battery) : json::Json(nullptr);
  const int mb = content::StorageHelper::GetAvailableSpaceInMB();
  j["availableDiskSpaceMB"] = mb >= 0 ? json::Json(mb) : json::Json(nullptr);
  return j;
}

}  // namespace

// Made on the first call with one free slot out of one. Being static, it is shared by all
// managers, so two of them cannot renew at the same time.
engine::AsyncSemaphore& DeviceManager::RefreshAccessTokenAsyncLock() {
  static engine::AsyncSemaphore lock(1, 1);
  return lock;
}

DeviceManager::DeviceManager(RefreshAccessTokenScheduler* refreshScheduler, Shell shell)
    : refreshScheduler_(refreshScheduler), shell_(std::move(shell)) {
  if (refreshScheduler_) refreshScheduler_->Manager = this;
}

// Marks the manager as gone first, so that tasks resuming later and copies of the Renew hook turn
// back. The scheduler's pointer is cleared only while it still names this manager: one built later
// on the same scheduler has put itself there.
DeviceManager::~DeviceManager() {
  *alive_ = false;
  if (refreshScheduler_ && refreshScheduler_->Manager == this) refreshScheduler_->Manager = nullptr;
  if (device_) device_->AccessTokenIdentity->Renew = nullptr;
}

// Makes this the current device and leads its identity's Renew back to this manager. A replaced
// device loses its hook first; otherwise its identity could start a renewal that acts on the new
// device.
void DeviceManager::Adopt(std::shared_ptr<Device> device) {
  if (device_ && device_ != device) device_->AccessTokenIdentity->Renew = nullptr;
  device_ = std::move(device);
  if (!device_) return;
  // The identity may outlive this manager (a request in flight): it checks alive first.
  std::weak_ptr<bool> alive = alive_;
  DeviceManager* self = this;
  device_->AccessTokenIdentity->Renew = [alive, self]() -> engine::Task<void> {
    auto a = alive.lock();
    if (!a || !*a) return engine::Task<void>::CompletedTask();
    return self->SecureRefreshAccessTokenIfNeededAsync(false);
  };
}

void DeviceManager::Store() const {
  if (device_) content::StorageHelper::WriteDevice(device_->ToJson());
}

// The device is adopted before its fetch, so IsRegistered is already true while
// isInitializingDevice is set. It reaches the storage only after the fetch has succeeded.
engine::Task<bool> DeviceManager::InitDevice(AugmentedTokenResponse token) {
  auto device = std::make_shared<Device>(token);
  Adopt(device);
  isInitializingDevice = true;
  const auto alive = alive_;
  auto fetch = device->FetchDeviceRightsAndInformation();
  const bool ok = co_await fetch;
  // This test comes before the flag is written, since the flag is a member of a manager that may
  // no longer exist.
  if (!*alive) co_return false;
  isInitializingDevice = false;
  if (device_ != device) co_return false;  // replaced or logged out meanwhile
  if (!ok) {
    Logout(std::nullopt);
    co_return false;
  }
  ScheduleRefresh();
  Store();
  if (shell_.registerPushScheduler) shell_.registerPushScheduler();
  co_return true;
}

engine::Task<void> DeviceManager::TryLoadStoredDevice() {
  const auto stored = content::StorageHelper::ReadStoredDevice();
  if (!stored || stored->empty()) co_return;
  std::shared_ptr<Device> device;
  try {
    // A stored text that does not parse leaves the run without a device; the stored copy itself is
    // not deleted here.
    device = Device::FromJson(*stored);
  } catch (const std::exception& e) {
    engine::Log::Warning(std::string("The stored device does not read: ") + e.what());
    co_return;
  }
  Adopt(device);
  ScheduleRefresh();
  if (shell_.registerPushScheduler) shell_.registerPushScheduler();
  // A failed fetch keeps the loaded device, unlike in InitDevice, where it logs out. A start
  // without a connection therefore stays registered.
  auto fetch = SafeFetchDeviceRightsAndInformation();
  co_await fetch;
}

engine::Task<void> DeviceManager::RefreshDeviceInformation() {
  if (!device_) co_return;
  auto fetch = SafeFetchDeviceRightsAndInformation();
  co_await fetch;
}

engine::Task<void> DeviceManager::SafeFetchDeviceRightsAndInformation() {
  std::shared_ptr<Device> device = device_;
  if (!device) co_return;
  const auto alive = alive_;
  auto fetch = device->FetchDeviceRightsAndInformation();
  const bool ok = co_await fetch;
  // A device logged out meanwhile is not stored again.
  if (*alive && ok && device_ == device) Store();
}

engine::Task<void> DeviceManager::SecureRefreshAccessTokenIfNeededAsync(bool forceRefreshToken) {
  if (!device_) co_return;
  // Tested before the lock as well, so a request whose token is not due never queues behind a
  // renewal.
  if (!forceRefreshToken && !NeedsRefresh(*device_->AccessTokenIdentity)) co_return;
  auto& lock = RefreshAccessTokenAsyncLock();
  const auto alive = alive_;
  auto wait = lock.WaitAsync();
  co_await wait;
  // Made only once the slot is held, so each Release answers a completed wait. It also covers the
  // early returns below and the exceptions of the renewal.
  SlotGuard guard{lock};
  // Another request may have renewed (or logged out) while this one waited.
  if (!*alive || !device_) co_return;
  if (!forceRefreshToken && !NeedsRefresh(*device_->AccessTokenIdentity)) co_return;
  // Set when an earlier renewal used up its attempts. It is zeroed before the pause, so it holds
  // back one renewal only, and the slot stays taken meanwhile, so other requests wait too.
  if (refreshTokenDelayMs_ > 0) {
    const int delay = refreshTokenDelayMs_;
    refreshTokenDelayMs_ = 0;
    auto pause = engine::Delay(delay);
    co_await pause;
    if (!*alive || !device_) co_return;
  }
  auto renew = RefreshAccesTokenInternalAsync();
  co_await renew;
}

// Makes up to three attempts with no pause between them. Success stores the new token,
// "invalid_grant" logs out at once, and any other error uses up one attempt. Both kinds of failure
// end in an exception for the caller.
engine::Task<void> DeviceManager::RefreshAccesTokenInternalAsync() {
  std::shared_ptr<Device> device = device_;
  if (!device) co_return;
  // Copied on the main thread, so the pool never reads the identity itself.
  const std::optional<std::string> refreshToken = device->AccessTokenIdentity->RefreshToken;
  const auto alive = alive_;
  for (int attempt = 0; attempt < MaxRefreshRetryCount; ++attempt) {
    AugmentedTokenResponse answer;
    try {
      auto request = engine::RunOnIoPool(
          [refreshToken] { return DeviceAuthenticationRequestHelper::RefreshToken(refreshToken.value_or("")); });
      answer = co_await request;
    } catch (const std::exception& e) {
      engine::Log::Warning(std::string("The device token request failed: ") + e.what());
      // A failed transport is turned into an error answer, so it counts as an attempt like a
      // refusal by the server.
      answer.Token.IsError = true;
      answer.Token.Error = "network_error";
    }
    // Every step below runs on the main thread: the awaited request resumes there.
    if (!*alive || device_ != device) co_return;
    if (!answer.Token.IsError) {
      // The identity is updated first because the schedule and the stored copy are both made from
      // it.
      device->AccessTokenIdentity->UpdateToken(answer);
      ScheduleRefresh();
      Store();
      co_return;
    }
    // In OAuth this error means that the refresh token is no longer valid, so a further attempt
    // with it could not succeed.
    if (answer.Token.Error == "invalid_grant") {
      Logout(app::Strings::DeviceUnregisteredOrLocked.ToString());
      throw UnauthorizedAccessException("The device is unregistered or locked");
    }
    engine::Log::Warning("The device token renewal was refused: " + answer.Token.Error.value_or(""));
  }
  // The device stays registered after three failures. The next renewal waits 30000 ms, half a
  // minute, before it asks the server again.
  refreshTokenDelayMs_ = RefreshDelayMs;
  ScheduleRefresh();
  throw RenewalTimeoutException("The device token could not be renewed");
}

void DeviceManager::ScheduleRefresh() {
  if (device_ && refreshScheduler_) refreshScheduler_->ScheduleRefresh(device_->AccessTokenIdentity);
}

void DeviceManager::ForceRefreshToken() {
  if (device_ && refreshScheduler_) refreshScheduler_->ForceRefreshToken(device_->AccessTokenIdentity);
}

// Storage, hook and device are cleared before the main state is shown, so the shell already finds
// no device. Tasks still running hold their own pointer to the old device and notice that device_
// has changed.
void DeviceManager::Logout(std::optional<std::string> errorMessage) {
  content::StorageHelper::DeleteDeviceSecurePreferences();
  if (device_) device_->AccessTokenIdentity->Renew = nullptr;
  device_.reset();
  if (shell_.showMainState) shell_.showMainState(std::move(errorMessage));
}

engine::Task<void> DeviceManager::PushDeviceInformationAsync() {
  // Offline or without a device there is nothing to send, and the push scheduler is taken down as
  // well.
  if (!IdentityEvents::IsOnline() || !device_) {
    if (shell_.destroyPushScheduler) shell_.destroyPushScheduler();
    co_return;
  }
  std::shared_ptr<identity::Identity> identity = device_->AccessTokenIdentity;
  auto post = HttpClientHelpers::PostJsonAsync(ServerUrls::GetUrl(ApiUrl::PushDeviceInformation), DeviceInformationUpdate(),
                                               TokenSourceOf(identity));
  co_await post;
}

// None means that no device is registered; an empty map means a device without workspaces. If an
// id occurs twice, the first name stays.
std::optional<std::map<std::string, std::string>> DeviceManager::GetWorkspaceNames() const {
  if (!device_) return std::nullopt;
  std::map<std::string, std::string> names;
  for (auto& [id, name] : device_->GetWorskpacesName()) names.emplace(id, name);
  return names;
}
std::optional<std::string> DeviceManager::DeviceId() const {
  if (!device_) return std::nullopt;
  return device_->AccessTokenIdentity->Id;
}
std::optional<std::string> DeviceManager::DeviceDisplayName() const {
  return device_ ? device_->AccessTokenIdentity->DisplayName : std::nullopt;
}
std::optional<std::string> DeviceManager::DeviceParentOrganizationId() const {
  return device_ ? device_->DeviceAccesses.ParentOrganizationId : std::nullopt;
}
std::optional<std::string> DeviceManager::ParentOrganizationDisplayName() const {
  return device_ ? device_->AccessTokenIdentity->ParentOrganizationDisplayName : std::nullopt;
}
std::optional<engine::Clock::TimePoint> DeviceManager::TokenExpirationDate() const {
  if (!device_) return std::nullopt;
  return device_->AccessTokenIdentity->ExpirationDate();
}
std::optional<engine::Clock::TimePoint> DeviceManager::OfflineAccessExpirationTime() const {
  return device_ ? device_->AccessTokenIdentity->OfflineAccessExpirationTime() : std::nullopt;
}
bool DeviceManager::CanAccessWorkspacesOffline() const {
  return device_ && device_->AccessTokenIdentity->CanAccessContentOffline();
}
// Without a device every right is denied.
bool DeviceManager::Can(WorkspaceRights right, const std::string& workspaceId) const {
  return device_ && device_->Can(right, workspaceId);
}

}  // namespace identity
