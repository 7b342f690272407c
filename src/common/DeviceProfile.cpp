/*
 * Reaches the run's device profile through one atomic function pointer; Install has to store it
 * before the first Current, which otherwise throws.
 */
#include "common/DeviceProfile.h"

#include <atomic>

namespace app {

namespace {
std::atomic<DeviceProfile::Source> g_source{nullptr};
}

const IDeviceProfile& DeviceProfile::Current() {
  if (auto source = g_source.load()) return source();
  throw std::logic_error("the device profile is read before the device layer was installed");
}

void DeviceProfile::Install(Source source) noexcept { g_source.store(source); }

}  // namespace app
