/*
 * Counts the valid hand devices afresh on each call, giving 0, 1 or 2.
 */
#include "devices/WaveDeviceSettings.h"

#include "engine/xr/XR.h"

namespace devices {

int WaveDeviceSettings::NumberControllers() const {
  return (engine::XR::GetDeviceAtXRNode(engine::XRNode::RightHand).isValid() ? 1 : 0) +
         (engine::XR::GetDeviceAtXRNode(engine::XRNode::LeftHand).isValid() ? 1 : 0);
}

}  // namespace devices
