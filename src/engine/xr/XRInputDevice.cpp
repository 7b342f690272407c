/*
 * Answers each query from the samples the XR layer holds, with no input stored in the handle
 * itself. Queries go through state(), which reads the current frame and may thereby trigger this
 * frame's sample; the down and up queries then compare it with the previous frame. Buttons, axes
 * and pinch strengths read as released or zero while the node is invalid.
 */
#include "engine/xr/XRInputDevice.h"

namespace engine {

namespace detail {
const XRFrameInput& XRCurrentFrame();
const XRFrameInput& XRPreviousFrame();
}  // namespace detail

namespace {
const XRNodeState kNone{};
int Index(XRNode n) { return static_cast<int>(n); }
size_t Bit(XRButton b) { return static_cast<size_t>(b); }
}  // namespace

const XRNodeState& XRInputDevice::state() const {
  // A default handle still carries XRNode::Head in node_, so only set_ keeps it from reading that
  // node.
  if (!set_) return kNone;
  return detail::XRCurrentFrame().nodes[Index(node_)];
}

bool XRInputDevice::isValid() const { return state().valid; }
std::string XRInputDevice::name() const { return state().name; }
bool XRInputDevice::positionTracked() const { return state().positionTracked; }
XRPose XRInputDevice::pose() const { return state().pose; }
XRPose XRInputDevice::pointerPose() const { return state().pointerPose; }

bool XRInputDevice::GetButton(XRButton b) const { return state().valid && state().buttons.test(Bit(b)); }

bool XRInputDevice::GetButtonDown(XRButton b) const {
  // GetButton() samples first if the frame is new; the previous frame is only right after that.
  if (!set_ || !GetButton(b)) return false;
  const XRNodeState& before = detail::XRPreviousFrame().nodes[Index(node_)];
  // A node that was invalid counts as not held, so a controller appearing with the trigger pressed
  // gives a down.
  return !(before.valid && before.buttons.test(Bit(b)));
}

bool XRInputDevice::GetButtonUp(XRButton b) const {
  if (!set_) return false;
  const XRNodeState& now = state();  // rolls first
  const XRNodeState& before = detail::XRPreviousFrame().nodes[Index(node_)];
  // A node lost while the button was held also gives an up.
  bool held = now.valid && now.buttons.test(Bit(b));
  return before.valid && before.buttons.test(Bit(b)) && !held;
}

Vector2 XRInputDevice::primary2DAxis() const { return state().valid ? state().primary2DAxis : Vector2(); }
float XRInputDevice::trigger() const { return state().valid ? state().trigger : 0.0f; }
float XRInputDevice::grip() const { return state().valid ? state().grip : 0.0f; }
bool XRInputDevice::isHandTracked() const { return state().valid && state().handTracked; }

float XRInputDevice::GetFingerPinchStrength(XRFinger f) const {
  const XRNodeState& s = state();
  return s.valid && s.handTracked ? s.pinchStrength[static_cast<int>(f)] : 0.0f;
}

bool XRInputDevice::GetFingerIsPinching(XRFinger f) const { return GetFingerPinchStrength(f) > kXRPressThreshold; }

XRTrackingConfidence XRInputDevice::trackingConfidence() const {
  return state().valid ? state().confidence : XRTrackingConfidence::Low;
}

bool XRInputDevice::jointsValid() const { return state().valid && state().jointsValid; }
// Not checked for validity; ask jointsValid() first.
XRPose XRInputDevice::joint(XRHandJoint j) const { return state().joints[static_cast<int>(j)]; }

}  // namespace engine
