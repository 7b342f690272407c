/*
 * Plays a headset in software, with the abilities of a chosen model. Setters change the stored
 * nodes_ and return false for input the model or its current mode could not produce; Poll runs a
 * queued step and then copies that state out as a frame. Hand tracking is a mode: while it is on,
 * the hands take pinches, joints and confidence instead of buttons, sticks and triggers.
 */
#include "engine/xr/simulated/SimulatedHeadset.h"

#include <algorithm>

namespace engine {

SimulatedHeadset::SimulatedHeadset(const std::string& model) : SimulatedHeadset(SimulatedModelNamed(model)) {}

// Starts with the head 1.6 up, and with the hands the model offers connected. Nodes are named last
// in the loop through Name, which reads model_.
SimulatedHeadset::SimulatedHeadset(SimulatedModel model) : model_(std::move(model)) {
  XRNodeState& head = Node(XRNode::Head);
  head.valid = true;
  head.positionTracked = model_.positionTracked;
  head.pose.position = Vector3(0, 1.6f, 0);
  head.pointerPose = head.pose;
  head.name = model_.model;
  Node(XRNode::LeftHand).valid = model_.left;
  Node(XRNode::RightHand).valid = model_.right;
  for (XRNode n : {XRNode::LeftHand, XRNode::RightHand}) {
    Node(n).positionTracked = model_.positionTracked;
    Name(n);
  }
}

bool SimulatedHeadset::Start() { return true; }

void SimulatedHeadset::Name(XRNode n) {
  XRNodeState& s = Node(n);
  const char* side = n == XRNode::LeftHand ? "Left" : "Right";
  s.name = handTracking_ ? std::string("Hand - ") + side : model_.controllerName + " - " + side;
}

const XRButtonSet& SimulatedHeadset::Allowed(XRNode n) const {
  if (n == XRNode::Head) return model_.headButtons;
  return n == XRNode::LeftHand ? model_.leftButtons : model_.rightButtons;
}

// Runs at most one step per call. The step is taken off the queue before it runs, and it runs
// before the copy, so its changes show in this same frame.
void SimulatedHeadset::Poll(XRFrameInput& out) {
  if (!steps_.empty()) {
    auto step = std::move(steps_.front());
    steps_.pop_front();
    step(*this);
  }
  out.nodes = nodes_;
  // Until SetPointerPose is called for a node, its pointer follows its pose. This is done on the
  // copy, leaving nodes_ as set.
  for (int i = 0; i < kXRNodeCount; ++i)
    if (!pointerSet_[i]) out.nodes[i].pointerPose = out.nodes[i].pose;
  out.headsetVolume = volume_;
}

bool SimulatedHeadset::SetConnected(XRNode node, bool connected) {
  if (!IsHand(node)) return false;
  // With one remote, say right only, the left hand can connect too, but only after the right has
  // been disconnected. A model with neither hand is refused.
  bool offered = node == XRNode::LeftHand ? model_.left : model_.right;
  // A single-remote model holds its one remote in either hand, never both.
  bool singleRemote = model_.left != model_.right;
  if (!offered && !singleRemote) return false;
  if (connected && singleRemote) {
    XRNode other = node == XRNode::LeftHand ? XRNode::RightHand : XRNode::LeftHand;
    if (Node(other).valid) return false;
  }
  Node(node).valid = connected;
  // A controller that is gone must not leave buttons held or a stick pushed.
  if (!connected) {
    Node(node).buttons.reset();
    Node(node).trigger = Node(node).grip = 0;
    Node(node).primary2DAxis = Vector2();
  }
  return true;
}

bool SimulatedHeadset::SetButton(XRNode node, XRButton b, bool held) {
  if (!Allowed(node).test(static_cast<size_t>(b))) return false;
  if (IsHand(node) && handTracking_) return false;  // tracked hands pinch instead
  XRNodeState& s = Node(node);
  s.buttons.set(static_cast<size_t>(b), held);
  // Keeps the analogue value in step with the button; a grip without analogue travel changes just
  // its button.
  if (b == XRButton::Trigger) s.trigger = held ? 1.0f : 0.0f;
  if (b == XRButton::Grip && model_.analogueGrip) s.grip = held ? 1.0f : 0.0f;
  return true;
}

bool SimulatedHeadset::SetAxis(XRNode node, Vector2 value) {
  // Having a touch-sensitive stick or pad is what tells that the model has an axis for this hand.
  if (!IsHand(node) || handTracking_ || !Allowed(node).test(static_cast<size_t>(XRButton::Primary2DAxisTouch)))
    return false;
  Node(node).primary2DAxis = Vector2(std::clamp(value.x, -1.0f, 1.0f), std::clamp(value.y, -1.0f, 1.0f));
  return true;
}

bool SimulatedHeadset::SetTrigger(XRNode node, float value) {
  if (!IsHand(node) || handTracking_ || !Allowed(node).test(static_cast<size_t>(XRButton::Trigger))) return false;
  XRNodeState& s = Node(node);
  s.trigger = std::clamp(value, 0.0f, 1.0f);
  // Same threshold rule as OpenXrControllers::Read, so a half-pulled trigger behaves alike on
  // both.
  s.buttons.set(static_cast<size_t>(XRButton::Trigger), s.trigger > kXRPressThreshold);
  return true;
}

bool SimulatedHeadset::SetGrip(XRNode node, float value) {
  if (!IsHand(node) || handTracking_ || !model_.analogueGrip) return false;
  XRNodeState& s = Node(node);
  s.grip = std::clamp(value, 0.0f, 1.0f);
  s.buttons.set(static_cast<size_t>(XRButton::Grip), s.grip > kXRPressThreshold);
  return true;
}

void SimulatedHeadset::SetPose(XRNode node, const XRPose& pose) { Node(node).pose = pose; }

void SimulatedHeadset::SetPointerPose(XRNode node, const XRPose& pose) {
  Node(node).pointerPose = pose;
  pointerSet_[static_cast<int>(node)] = true;
}

// Switching either way clears all held input, pinches and joints, so nothing carries over between
// modes. Turning it on makes both hands valid, even for a single-remote model; turning it off
// returns to the hands the model offers, not to earlier SetConnected calls.
bool SimulatedHeadset::SetHandTracking(bool on) {
  if (!model_.handTracking) return false;
  // Set before the loop because Name picks the hand or controller name from it.
  handTracking_ = on;
  for (XRNode n : {XRNode::LeftHand, XRNode::RightHand}) {
    XRNodeState& s = Node(n);
    s.handTracked = on;
    s.buttons.reset();
    s.trigger = s.grip = 0;
    s.primary2DAxis = Vector2();
    s.pinchStrength = {};
    s.jointsValid = false;
    s.confidence = on ? XRTrackingConfidence::High : XRTrackingConfidence::Low;
    s.valid = on ? true : (n == XRNode::LeftHand ? model_.left : model_.right);
    Name(n);
  }
  return true;
}

// Sets this finger alone; the thumb is not derived from the others as OpenXrHands::Read does.
bool SimulatedHeadset::SetPinch(XRNode hand, XRFinger f, float strength) {
  if (!IsHand(hand) || !handTracking_) return false;
  Node(hand).pinchStrength[static_cast<int>(f)] = std::clamp(strength, 0.0f, 1.0f);
  return true;
}

bool SimulatedHeadset::SetConfidence(XRNode hand, XRTrackingConfidence c) {
  if (!IsHand(hand) || !handTracking_) return false;
  Node(hand).confidence = c;
  return true;
}

// The joints stay valid until SetHandTracking is next applied. The node's pose is not moved to the
// palm; SetPose does that separately.
bool SimulatedHeadset::SetJoints(XRNode hand, const std::array<XRPose, kXRHandJointCount>& joints) {
  if (!IsHand(hand) || !handTracking_) return false;
  Node(hand).joints = joints;
  Node(hand).jointsValid = true;
  return true;
}

// Refused for a model without volume keys, which leaves volume_ unchanged.
bool SimulatedHeadset::SetVolume(float level) {
  if (!model_.volumeKeys) return false;
  volume_ = std::clamp(level, 0.0f, 1.0f);
  return true;
}

}  // namespace engine
