#pragma once
// The mouse and keyboard as a simulated controller: the pointer ray leaves the view origin through
// the mouse position (vertical field of view fovY over the screen); left button = trigger, right
// button = grip, middle button = stick click, arrows or WASD = stick, B = Secondary (back on the
// touch-controller schemes), Tab = Menu.
#include "engine/xr/XRTypes.h"

namespace engine {

class MouseControllerSource {
 public:
  // The camera the mouse looks through (tracking-space pose) and its vertical field of view.
  void SetView(const XRPose& view, float fovYDegrees = 60.0f) {
    view_ = view;
    fovY_ = fovYDegrees;
  }
  void Fill(XRNodeState& node) const;

 private:
  XRPose view_;
  float fovY_ = 60.0f;
};

}  // namespace engine
