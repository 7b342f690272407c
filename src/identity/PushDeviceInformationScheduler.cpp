#include "identity/PushDeviceInformationScheduler.h"

#include "app/Config.h"
#include "app/MainScript.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "identity/DeviceManager.h"

namespace identity {

void PushDeviceInformationScheduler::Start() { ScheduleAtInterval(engine::json::TimeSpan(0, 0, 5, 0)); }

void PushDeviceInformationScheduler::Run() {
  app::MainScript* main = app::Config::mainScript.get();
  const bool registered = main && main->DeviceManager && main->DeviceManager->IsRegistered();
  if (!main || !main->IsOnline() || !registered) {
    // This job ends itself (another push job, if any, keeps its own schedule).
    StopScheduling();
    engine::Destroy(this);
    return;
  }
  engine::Log::Info("Device information push due");
}

}  // namespace identity
