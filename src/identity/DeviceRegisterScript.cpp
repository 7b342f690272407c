#include "identity/DeviceRegisterScript.h"

#include "engine/core/Log.h"

namespace identity {

void DeviceRegisterScript::StartDeviceRegistration() {
  registrationStarted = true;
  engine::Log::Info("Device registration started");
}

}  // namespace identity
