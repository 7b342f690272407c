/*
 * Polls for a back press: the Escape key, and on phones also a flag that reading clears.
 */
#include "devices/BaseControls.h"

#include "devices/GazeHelper.h"
#include "engine/input/Input.h"

namespace devices {

bool BaseControls::GetBackButtonDown(bool checkHandsFreeSettings) {
  if (GazeHelper::IsControllerInputDisabled(checkHandsFreeSettings)) return false;
  return engine::Input::GetKeyDown(engine::KeyCode::Escape);
}

bool MobileControls::GetBackButtonDown(bool /*checkHandsFreeSettings*/) {
  // Escape returns before the flag is touched, so a set flag still answers a later call.
  if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) return true;
  bool pressed = IsBackButtonPressed;
  IsBackButtonPressed = false;
  return pressed;
}

}  // namespace devices
