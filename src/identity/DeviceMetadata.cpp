/*
 * Returns the override when one is set, and otherwise a hash of a fixed prefix and the machine id.
 */
#include "identity/DeviceMetadata.h"

#include <fstream>
#include <mutex>

#include "identity/Cryptor.h"

namespace identity::DeviceMetadata {

namespace {
std::mutex g_m;
std::optional<std::string> g_override;
}  // namespace

std::string DeviceUniqueId() {
  {
    std::lock_guard lock(g_m);
    if (g_override) return *g_override;
  }
  // The files are read on the first call that gets here. C++ makes simultaneous first calls wait
  // for this one initialization.
  static const std::string id = [] {
    std::string machine;
    for (const char* p : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
      std::ifstream in(p);
      if (in && std::getline(in, machine) && !machine.empty()) break;
    }
    if (machine.empty()) machine = "unknown-machine";
    return Cryptor::Hash("morvel-player device " + machine);
  }();
  return id;
}

void SetDeviceUniqueIdForTests(std::optional<std::string> id) {
  std::lock_guard lock(g_m);
  g_override = std::move(id);
}

}  // namespace identity::DeviceMetadata
