#pragma once
// The input device at one node, as the XR layer sampled it this frame. A light handle: every
// query reads the layer's current frame, so a handle kept across frames reads the newest sample.
#include "engine/xr/XRTypes.h"

namespace engine {

class XRInputDevice {
 public:
  XRInputDevice() = default;
  explicit XRInputDevice(XRNode node) : node_(node), set_(true) {}

  XRNode node() const { return node_; }
  bool isValid() const;
  std::string name() const;
  bool positionTracked() const;
  XRPose pose() const;
  XRPose pointerPose() const;

  bool GetButton(XRButton b) const;
  bool GetButtonDown(XRButton b) const;  // pressed since the previous frame
  bool GetButtonUp(XRButton b) const;    // released since the previous frame
  Vector2 primary2DAxis() const;
  float trigger() const;
  float grip() const;

  bool isHandTracked() const;
  float GetFingerPinchStrength(XRFinger f) const;
  bool GetFingerIsPinching(XRFinger f) const;  // strength past kXRPressThreshold
  XRTrackingConfidence trackingConfidence() const;
  bool jointsValid() const;
  XRPose joint(XRHandJoint j) const;

  // The full sample of this frame (an invalid state for a default handle).
  const XRNodeState& state() const;

 private:
  XRNode node_ = XRNode::Head;
  bool set_ = false;
};

}  // namespace engine
