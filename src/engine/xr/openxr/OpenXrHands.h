#pragma once
// Tracked hands through XR_EXT_hand_tracking, where the runtime offers it: a hand node with no
// active controller becomes a tracked hand with its 26 joints, per-finger pinch strength (from the
// thumb tip to each finger tip: 1 at 1.5 cm or closer, 0 from 8 cm), tracking confidence (high
// while every joint is tracked) and a pointer pose from the index knuckle along the palm.
#include <array>

#include "engine/xr/openxr/OpenXrCommon.h"

namespace engine::openxr {

class OpenXrHands {
 public:
  static constexpr float kPinchFull = 0.015f, kPinchNone = 0.08f;
  // After the instance and system exist: whether the runtime can track hands.
  void Probe(XrInstance instance, XrSystemId system, bool extensionEnabled);
  bool available() const { return available_; }
  void CreateTrackers(XrSession session);
  void Read(XrSpace base, XrTime time, XRFrameInput& out);
  void DestroyTrackers();

 private:
  bool available_ = false;
  PFN_xrCreateHandTrackerEXT create_ = nullptr;
  PFN_xrDestroyHandTrackerEXT destroy_ = nullptr;
  PFN_xrLocateHandJointsEXT locate_ = nullptr;
  std::array<XrHandTrackerEXT, 2> trackers_{XR_NULL_HANDLE, XR_NULL_HANDLE};
};

}  // namespace engine::openxr
