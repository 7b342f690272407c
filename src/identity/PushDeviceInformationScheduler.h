#pragma once
// Pushes the registered device's information every 5 minutes while online; without a registered
// device or a connection it removes its own schedule.
#include "app/BaseScheduler.h"

namespace identity {

class PushDeviceInformationScheduler : public app::BaseScheduler {
 public:
  void Start() override;
  void Run() override;
};

}  // namespace identity
