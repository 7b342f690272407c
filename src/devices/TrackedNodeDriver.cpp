/*
 * Copies XR poses onto transforms: one driver takes its node's pointer pose at each Update, the
 * other follows the head from an engine poll hook and returns to a remembered rest pose when the
 * headset goes.
 */
#include "devices/OculusGlue.h"

#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/xr/XR.h"

namespace devices {

void TrackedNodeDriver::Update() {
  auto device = engine::XR::GetDeviceAtXRNode(static_cast<engine::XRNode>(node));
  if (!device.isValid()) return;
  const engine::XRPose pose = device.pointerPose();
  transform().set_localPosition(pose.position);
  transform().set_localRotation(pose.rotation);
}

void HeadPoseDriver::Awake() {
  restPosition_ = transform().localPosition();
  restRotation_ = transform().localRotation();
}

// A non-zero hook_ keeps a second enable from adding another hook; OnDisable zeroes it so the next
// enable can register again.
void HeadPoseDriver::OnEnable() {
  engine::Engine* engine = engine::Engine::Current();
  if (!engine || hook_) return;
  engine::Handle<HeadPoseDriver> self = this;
  hook_ = engine->AddPollHook([self] {
    if (self) self->Follow();
  });
}

void HeadPoseDriver::OnDisable() {
  if (engine::Engine* engine = engine::Engine::Current(); engine && hook_) engine->RemoveHook(hook_);
  hook_ = 0;
}

// following_ makes the return to the rest pose happen once per loss, so the flat view's eye can
// move freely afterwards.
void HeadPoseDriver::Follow() {
  auto head = engine::XR::GetDeviceAtXRNode(engine::XRNode::Head);
  if (head.isValid()) {
    const engine::XRPose pose = head.pose();
    transform().set_localPosition(pose.position);
    transform().set_localRotation(pose.rotation);
    following_ = true;
  } else if (following_) {
    // The headset went: back to the flat view's eye.
    transform().set_localPosition(restPosition_);
    transform().set_localRotation(restRotation_);
    following_ = false;
  }
}

}  // namespace devices
