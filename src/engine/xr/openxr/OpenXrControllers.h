#pragma once
// The controllers through one action set: trigger and grip values, the face, menu and stick
// buttons, the stick or touchpad, and the grip and aim poses of both hands, suggested for the
// interaction profiles of the headsets the player supports (touch, Go remote, the Pico and Vive
// Focus controllers, the desktop headsets' Vive, Index and Mixed Reality controllers, the simple
// profile as the fallback). A profile the runtime does not know is skipped; one that comes with an
// extension is suggested only when the runtime offers it (and it is enabled, see Extensions).
#include <array>
#include <string>
#include <vector>

#include "engine/xr/openxr/OpenXrCommon.h"

namespace engine::openxr {

class OpenXrControllers {
 public:
  // The controller extensions to enable at instance creation, of those the runtime offers.
  static std::vector<const char*> Extensions(const std::vector<std::string>& offered);
  // Makes the action set and suggests the bindings of the core profiles and of those whose
  // extension is in enabled; false with the reason in error.
  bool Create(XrInstance instance, const std::vector<std::string>& enabled, std::string& error);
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
  // Where each hand's controller was last located (grip, and aim once one was).
  struct Seen {
    XRPose grip, aim;
    bool aimed = false;
  };
  std::array<Seen, 2> seen_{};
};

}  // namespace engine::openxr
