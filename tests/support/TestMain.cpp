#include <gtest/gtest.h>

#include <cstdlib>

#include "devices/DeviceSettings.h"
#include "telemetry/ErrorManager.h"
#include "telemetry/InsightsManager.h"

int main(int argc, char** argv) {
  // Headless unless a test opts into a window; no sound card on CI machines.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  // The sinks the player's start-up installs, so every layer's tests report, count and read the
  // profile the way the player does.
  telemetry::ErrorManager::InstallAsReportSink();
  telemetry::InsightsManager::InstallAsUsageSink();
  devices::DeviceSettings::InstallAsDeviceProfile();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
