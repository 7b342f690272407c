#pragma once
// The Pico controller tooltips per application state: the menu texts (trigger "Navigate") up to
// the landing page, the experience texts (trigger "Interact") while one runs; a Neo 3 keeps the
// runtime's own texts.
#include "common/ApplicationState.h"

namespace devices::PicoTooltipsHelper {

void UpdatePicoControllerTooltips(app::ApplicationState state);

}  // namespace devices::PicoTooltipsHelper
