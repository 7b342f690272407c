/*
 * Detects volume key presses on a headset from changes of its volume level, counts connected Go
 * remotes and recognises Quest models by name.
 */
#include "devices/OculusDeviceSettings.h"

#include <algorithm>
#include <cctype>

#include "engine/core/Time.h"
#include "engine/xr/XR.h"

namespace devices {

bool OculusDeviceSettings::ShouldSwitchScene() {
  const auto frame = static_cast<int64_t>(engine::Time::frameCount());
  // Asked on frames 10, 11 and 50, it compares on 11 and primes on 50, as 50 > 12. The initial -2
  // makes even frame 0 prime.
  const bool resumed = frame > lastAskedFrame_ + 1;
  lastAskedFrame_ = frame;
  if (resumed) {
    PrimeVolume();
    return false;
  }
  const float level = engine::XR::headsetVolume();
  const bool changed = level > 0 && level != volume_;
  // Stored at level 0 too, so raising the volume from 0 reports a change.
  volume_ = level;
  return changed;
}

void OculusDeviceSettings::PrimeVolume() { volume_ = engine::XR::headsetVolume(); }

int OculusGoDeviceSettings::NumberControllers() const {
  return (engine::XR::GetDeviceAtXRNode(engine::XRNode::RightHand).isValid() ? 1 : 0) +
         (engine::XR::GetDeviceAtXRNode(engine::XRNode::LeftHand).isValid() ? 1 : 0);
}

bool OculusQuestDeviceSettings::IsQuestModel(const std::string& model) {
  static const std::string quest = "oculus quest";
  if (model.size() < quest.size()) return false;
  return std::equal(quest.begin(), quest.end(), model.begin(),
                    [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace devices
