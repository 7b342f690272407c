#pragma once
// A simulated headset of one model (SimulatedModels.h): tests and the desktop script its buttons,
// axes, poses, hands, pinches, volume and connections. Inputs the model lacks are refused (the
// setter answers false and nothing changes), so device code sees exactly the model's shape.
// Scripted steps (Then) run one per Poll, before the sample, to play a sequence frame by frame.
#include <deque>
#include <functional>
#include <string>

#include "engine/xr/XRBackend.h"
#include "engine/xr/simulated/SimulatedModels.h"

namespace engine {

class SimulatedHeadset final : public XRBackend {
 public:
  explicit SimulatedHeadset(const std::string& model);
  explicit SimulatedHeadset(SimulatedModel model);

  bool Start() override;
  void Stop() override {}
  std::string model() const override { return model_.model; }
  bool isDevicePresent() const override { return true; }
  void Poll(XRFrameInput& out) override;
  void SetEnabled(bool on) override { enabled_ = on; }
  void SetEyeTextureResolutionScale(float scale) override { eyeScale_ = scale; }

  const SimulatedModel& description() const { return model_; }
  bool enabled() const { return enabled_; }
  float eyeScale() const { return eyeScale_; }

  // Connection of a controller node; false for a node the model has no controller for (a
  // single-remote model may move its remote: SetConnected(LeftHand, true) after the right goes).
  bool SetConnected(XRNode node, bool connected);
  bool SetButton(XRNode node, XRButton b, bool held);
  bool SetAxis(XRNode node, Vector2 value);  // clamped to -1..1
  bool SetTrigger(XRNode node, float value); // also holds Trigger past the press threshold
  bool SetGrip(XRNode node, float value);
  void SetPose(XRNode node, const XRPose& pose);        // the pointer pose follows unless set
  void SetPointerPose(XRNode node, const XRPose& pose);
  bool SetHandTracking(bool on);  // both hand nodes become tracked hands
  bool SetPinch(XRNode hand, XRFinger f, float strength);
  bool SetConfidence(XRNode hand, XRTrackingConfidence c);
  bool SetJoints(XRNode hand, const std::array<XRPose, kXRHandJointCount>& joints);
  bool SetVolume(float level);  // 0..1

  void Then(std::function<void(SimulatedHeadset&)> step) { steps_.push_back(std::move(step)); }
  size_t pendingSteps() const { return steps_.size(); }

 private:
  bool IsHand(XRNode n) const { return n == XRNode::LeftHand || n == XRNode::RightHand; }
  const XRButtonSet& Allowed(XRNode n) const;
  XRNodeState& Node(XRNode n) { return nodes_[static_cast<int>(n)]; }
  void Name(XRNode n);

  SimulatedModel model_;
  std::array<XRNodeState, kXRNodeCount> nodes_{};
  std::array<bool, kXRNodeCount> pointerSet_{};
  bool handTracking_ = false;
  float volume_ = 0;
  bool enabled_ = false;
  float eyeScale_ = 1.0f;
  std::deque<std::function<void(SimulatedHeadset&)>> steps_;
};

}  // namespace engine
