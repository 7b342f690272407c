#pragma once

namespace devices {

// The identity of one pointer; the controls queries take it to pick the hand.
enum class VRControllerTypeEnum {
  Undefined = 0,
  HandLeft = 1,
  HandRight = 2,
  HandTrackingLeft = 3,
  HandTrackingRight = 4,
  OculusGoLeft = 5,
  OculusGoRight = 6,
  OculusQuestLeft = 7,
  OculusQuestRight = 8,
  Wave = 9,
  OpenVRLeft = 10,
  OpenVRRight = 11,
};

}  // namespace devices
