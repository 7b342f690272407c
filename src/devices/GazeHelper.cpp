/*
 * Answers the gaze questions from the running device's profile and a shared gaze status, which is
 * looked up on each call: the override first, then the scene shell's. A missing status counts as
 * gaze off.
 */
#include "devices/GazeHelper.h"

#include "common/Config.h"
#include "common/Shell.h"
#include "devices/DeviceSettings.h"
#include "devices/GazeStatusHandler.h"

namespace devices::GazeHelper {

namespace {
// Not owned: whoever sets it must reset it to null before that status dies.
GazeStatusHandler* g_override = nullptr;
}  // namespace

void UseStatus(GazeStatusHandler* status) { g_override = status; }

GazeStatusHandler* Status() {
  if (g_override) return g_override;
  auto* shell = app::Shell::Scene();
  return shell ? shell->GazeStatus() : nullptr;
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
