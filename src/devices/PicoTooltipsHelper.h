#pragma once
// The controller tooltips of Pico headsets, per application state.
#include "app/ApplicationState.h"

namespace devices::PicoTooltipsHelper {

// Menu or in-experience tooltips for the state; nothing where the tooltip object is missing.
void UpdatePicoControllerTooltips(app::ApplicationState state);

}  // namespace devices::PicoTooltipsHelper
