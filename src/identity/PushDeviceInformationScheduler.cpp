#include "identity/PushDeviceInformationScheduler.h"

#include "common/Config.h"
#include "common/Shell.h"
#include "engine/core/SceneObject.h"
#include "identity/DeviceManager.h"
#include "identity/IdentityEvents.h"

namespace identity {

void PushDeviceInformationScheduler::Start() { ScheduleAtInterval(engine::json::TimeSpan(0, 0, 0, PeriodSeconds)); }

namespace {
engine::Task<void> Push(DeviceManager* manager) {
  auto push = manager->PushDeviceInformationAsync();
  co_await push;
}
}  // namespace

void PushDeviceInformationScheduler::Run() {
  DeviceManager* manager = Manager;
  if (!manager)
    if (app::IShellSession* shell = app::Shell::Session()) manager = shell->CurrentDeviceManager();
  if (!manager || !IdentityEvents::IsOnline() || !manager->IsRegistered()) {
    // Pushing resumes only when the job is registered again.
    StopScheduling();
    engine::Destroy(this);
    return;
  }
  // A failed push ends this run; the next comes at the next period.
  auto task = Push(manager);
  (void)task;
}

}  // namespace identity
