#pragma once
// The device page: registration of this device by the device flow.
#include "engine/core/Component.h"

namespace identity {

class DeviceRegisterScript : public engine::Component {
 public:
  // Shows the loading icon and begins the registration.
  virtual void StartDeviceRegistration();
  bool registrationStarted = false;
};

}  // namespace identity
