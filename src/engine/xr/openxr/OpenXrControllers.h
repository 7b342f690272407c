#pragma once
// The controllers through one action set: trigger and grip values, the face, menu and stick
// buttons, the stick or touchpad, and the grip and aim poses of both hands, suggested for the
// interaction profiles of the headsets the player supports (touch, Go remote, Vive, the simple
// profile as the fallback). A profile the runtime does not know is skipped.
#include <array>

#include "engine/xr/openxr/OpenXrCommon.h"

namespace engine::openxr {

class OpenXrControllers {
 public:
  // Makes the action set and suggests the bindings; false with the reason in error.
  bool Create(XrInstance instance, std::string& error);
  // After the session exists: attaches the set and makes the pose spaces.
  bool Attach(XrSession session, std::string& error);
  // Syncs and reads both hands at time, relative to base.
  void Read(XrSession session, XrSpace base, XrTime time, XRFrameInput& out);
  void DestroySpaces();
  void Destroy();

 private:
  XrInstance instance_ = XR_NULL_HANDLE;
  XrActionSet set_ = XR_NULL_HANDLE;
  XrAction trigger_ = XR_NULL_HANDLE, grip_ = XR_NULL_HANDLE, primary_ = XR_NULL_HANDLE,
           secondary_ = XR_NULL_HANDLE, menu_ = XR_NULL_HANDLE, stick_ = XR_NULL_HANDLE,
           stickClick_ = XR_NULL_HANDLE, stickTouch_ = XR_NULL_HANDLE, gripPose_ = XR_NULL_HANDLE,
           aimPose_ = XR_NULL_HANDLE;
  std::array<XrPath, 2> hands_{};  // left, right
  std::array<XrSpace, 2> gripSpaces_{XR_NULL_HANDLE, XR_NULL_HANDLE};
  std::array<XrSpace, 2> aimSpaces_{XR_NULL_HANDLE, XR_NULL_HANDLE};
};

}  // namespace engine::openxr
