#include "identity/DeviceManager.h"

#include "identity/RefreshAccessTokenScheduler.h"

namespace identity {

DeviceManager::DeviceManager(RefreshAccessTokenScheduler* refreshScheduler) : refreshScheduler_(refreshScheduler) {}

engine::Task<void> DeviceManager::TryLoadStoredDevice() { co_return; }

void DeviceManager::ScheduleRefresh() {}

void DeviceManager::ForceRefreshToken() {}

engine::Task<void> DeviceManager::RefreshDeviceInformation() { co_return; }

bool DeviceManager::Can(const std::string& /*right*/, const std::string& /*workspaceId*/) const { return false; }

}  // namespace identity
