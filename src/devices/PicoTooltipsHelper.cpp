#include "devices/PicoTooltipsHelper.h"

namespace devices::PicoTooltipsHelper {

// No Pico controller tooltips exist in this build's scene.
void UpdatePicoControllerTooltips(app::ApplicationState /*state*/) {}

}  // namespace devices::PicoTooltipsHelper
