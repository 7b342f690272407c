#pragma once
// The device-token renewal job, placed on the main object and handed to the DeviceManager.
#include <memory>

#include "app/BaseScheduler.h"

namespace identity {

class Identity;

class RefreshAccessTokenScheduler : public app::BaseScheduler {
 public:
  // One run at the identity's refresh time.
  void ScheduleRefresh(std::shared_ptr<Identity> identity);
  // One run at once.
  void ForceRefreshToken(std::shared_ptr<Identity> identity);
  void Run() override;

 private:
  std::shared_ptr<Identity> identity_;
};

}  // namespace identity
