/*
 * Feeds the UI event system one pointer made from the ray transform and the cursor hand's trigger
 * or index pinch, and sends the ray and its hit back to the cursor. During an experience, or
 * without a ray transform, the pointer is taken away instead. The cursors and the ray transform
 * are read afresh on each update, so they can be swapped to the other hand between frames.
 */
#include "devices/OculusGlue.h"

#include "common/Config.h"
#include "devices/VRControllerScript.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/xr/XR.h"

namespace devices {

namespace {

engine::XRInputDevice Node(bool left) {
  return engine::XR::GetDeviceAtXRNode(left ? engine::XRNode::LeftHand : engine::XRNode::RightHand);
}

}  // namespace

void OVRInputModule::Update() {
  auto* system = engine::EventSystem::current();
  if (!system || !rayTransform || app::Config::InExperience()) {
    if (system) system->RemovePointer(PointerId);
    return;
  }
  const bool handTracked = Node(false).isHandTracked() || Node(true).isHandTracked();
  VRControllerScript* cursor = handTracked && m_HandTrackingCursor ? m_HandTrackingCursor.get() : m_Cursor.get();
  engine::PointerState state;
  state.ray = engine::Ray(rayTransform->position(), rayTransform->forward());
  state.kind = handTracked ? engine::PointerKind::Hand : engine::PointerKind::ControllerRay;
  // Pressed while the trigger (or a tracked hand's index pinch) of the cursor's hand is held.
  const bool left = cursor && cursor->IsLeftHand();
  state.pressed = handTracked ? Node(left).GetFingerIsPinching(engine::XRFinger::Index)
                              : Node(left).GetButton(engine::XRButton::Trigger);
  system->SetPointer(PointerId, state);
  if (!cursor) return;
  cursor->SetCursorRay(state.ray);
  if (auto* data = system->GetPointerEventData(PointerId); data && data->pointerCurrentRaycast.isValid())
    cursor->SetCursorStartDest(state.ray.origin, data->pointerCurrentRaycast.worldPosition,
                               data->pointerCurrentRaycast.worldNormal);
}

// Once disabled, Update no longer replaces the pointer, so its last state must not stay behind.
void OVRInputModule::OnDisable() {
  if (auto* system = engine::EventSystem::current()) system->RemovePointer(PointerId);
}

}  // namespace devices
