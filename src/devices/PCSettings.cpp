/*
 * Answers the desktop scene switch from the keyboard's N key.
 */
#include "devices/PCSettings.h"

#include "engine/input/Input.h"

namespace devices {

bool PCSettings::ShouldSwitchScene() { return engine::Input::GetKeyDown(engine::KeyCode::N); }

}  // namespace devices
