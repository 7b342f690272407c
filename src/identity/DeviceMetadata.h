#pragma once
// The device's own identifier, sent with every sign-in request: a stable, opaque id derived from
// the machine id (never the machine id itself).
#include <optional>
#include <string>

namespace identity::DeviceMetadata {

std::string DeviceUniqueId();
// Replaces the id (tests); none goes back to the machine's.
void SetDeviceUniqueIdForTests(std::optional<std::string> id);

}  // namespace identity::DeviceMetadata
