#pragma once
// Pushes the registered device's information at once and then every 5 minutes while online;
// without a registered device or a connection it removes itself.
#include "common/BaseScheduler.h"

namespace identity {

class DeviceManager;

class PushDeviceInformationScheduler : public app::BaseScheduler {
 public:
  static constexpr int PeriodSeconds = 5 * 60;
  void Start() override;
  void Run() override;
  // The manager whose device is pushed; none: the main component's.
  DeviceManager* Manager = nullptr;
};

}  // namespace identity
