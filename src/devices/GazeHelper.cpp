#include "devices/GazeHelper.h"

#include "app/Config.h"
#include "app/MainScript.h"
#include "devices/DeviceSettings.h"
#include "devices/GazeStatusHandler.h"

namespace devices::GazeHelper {

namespace {
GazeStatusHandler* g_override = nullptr;
}  // namespace

void UseStatus(GazeStatusHandler* status) { g_override = status; }

GazeStatusHandler* Status() {
  if (g_override) return g_override;
  auto* main = app::Config::mainScript.get();
  return main ? main->GazeStatusHandler.get() : nullptr;
}

bool IsGazeModeAvailable() { return DeviceSettings::Current().SupportAdvancedGazeInteraction(); }

bool ShouldGazeInExperience() {
  auto* status = Status();
  return (status && status->IsGazeEnabled()) || DeviceSettings::Current().IsMobileVR();
}

bool IsControllerInputDisabled(bool checkHandsFreeSettings) {
  if (!checkHandsFreeSettings) return false;
  auto* status = Status();
  return status && status->IsGazeEnabled();
}

}  // namespace devices::GazeHelper
