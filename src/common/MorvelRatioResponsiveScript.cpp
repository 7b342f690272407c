/*
 * Chooses between the two page layouts from the device profile and screen size, and tells the
 * subclass through its two callbacks.
 */
#include "common/MorvelRatioResponsiveScript.h"

#include <algorithm>

#include "common/Config.h"
#include "engine/render/Screen.h"

namespace app {

bool MorvelRatioResponsiveScript::IsPhoneMode(bool mobile, int width, int height) {
  if (!mobile) return false;
  const int longSide = std::max(width, height), shortSide = std::min(width, height);
  // 1080 by 1920 gives 1.78 and counts as a phone; 1200 by 1920 gives 1.6 and does not. A zero
  // side gives 0, hence the default layout.
  const float ratio = shortSide == 0 ? 0.0f : static_cast<float>(longSide) / static_cast<float>(shortSide);
  return ratio >= 1.75f && height > width;
}

bool MorvelRatioResponsiveScript::Current() const {
  return IsPhoneMode(Config::DeviceSettings().IsMobile(), engine::Screen::width(), engine::Screen::height());
}

void MorvelRatioResponsiveScript::Start() {
  _isInPhoneMode = Current();
  // Calls one callback in either case, so the subclass gets a first layout before Update starts
  // comparing modes.
  if (_isInPhoneMode) OnPhoneScreenMode();
  else OnDefaultScreenMode();
}

void MorvelRatioResponsiveScript::Update() {
  const bool phone = Current();
  if (phone == _isInPhoneMode) return;
  _isInPhoneMode = phone;
  if (phone) OnPhoneScreenMode();
  else OnDefaultScreenMode();
}

}  // namespace app
