/*
 * Writes the button texts of the scene's controller tips for an application state, leaving them as
 * they are for states ordered after Landing, for DownloadQueue, or when the scene has no tips
 * component.
 */
#include "devices/PicoTooltipsHelper.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "common/Strings.h"
#include "devices/PicoGlue.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/xr/XR.h"

namespace devices::PicoTooltipsHelper {

void UpdatePicoControllerTooltips(app::ApplicationState state) {
  std::string mode = engine::XR::deviceModel();
  std::transform(mode.begin(), mode.end(), mode.begin(), [](unsigned char c) { return std::tolower(c); });
  // The name was lowercased above, so "Neo 3" matches too; "neo" and "3" may stand anywhere in it.
  if (mode.find("neo") != std::string::npos && mode.find('3') != std::string::npos) return;
  auto* engine = engine::Engine::Current();
  auto* tips = engine ? engine->scene().FindObjectOfType<PicoControllerTips>() : nullptr;
  // The comparison uses the enum's numeric order, so moving a state in ApplicationState changes
  // whether its texts are written.
  if (!tips || static_cast<int>(state) > static_cast<int>(app::ApplicationState::Landing)) return;
  using S = app::Strings;
  if (state == app::ApplicationState::DownloadQueue) return;
  tips->VolumeUp = S::VolumeUp.ToString();
  tips->VolumeDown = S::VolumeDown.ToString();
  tips->App = S::Back.ToString();
  tips->Home = S::LeaveMorvel.ToString();
  tips->Touchpad.clear();
  const bool experience = state == app::ApplicationState::Experience || state == app::ApplicationState::ExperienceVR;
  tips->Trigger = experience ? S::Interact.ToString() : S::Navigate.ToString();
}

}  // namespace devices::PicoTooltipsHelper
