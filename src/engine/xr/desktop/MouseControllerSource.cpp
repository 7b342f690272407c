/*
 * Turns the current mouse position, buttons and keys into one controller sample, aimed along the
 * ray from the stored view through the cursor.
 */
#include "engine/xr/desktop/MouseControllerSource.h"

#include <cmath>

#include "engine/input/Input.h"
#include "engine/render/Screen.h"

namespace engine {

void MouseControllerSource::Fill(XRNodeState& node) const {
  node.valid = true;
  node.positionTracked = true;
  node.name = "Mouse Controller";
  float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
  Vector3 mouse = Input::mousePosition();
  // Screen pixels from the lower-left corner to a direction in view space.
  float tanHalf = std::tan(fovY_ * 0.5f * 3.14159265f / 180.0f);
  // A screen without size aims the ray at the centre instead of dividing by zero.
  float nx = w > 0 ? (mouse.x / w) * 2.0f - 1.0f : 0.0f;
  float ny = h > 0 ? (mouse.y / h) * 2.0f - 1.0f : 0.0f;
  float aspect = h > 0 ? w / h : 1.0f;
  // With a 60 degree field of view on a 1920 by 1080 screen, a mouse at (1920, 540) gives about
  // (1.03, 0, 1), roughly 46 degrees to the right.
  Vector3 dirView(nx * tanHalf * aspect, ny * tanHalf, 1.0f);
  Vector3 dir = (view_.rotation * dirView).normalized();
  node.pose.position = view_.position;
  node.pose.rotation = Quaternion::LookRotation(dir, view_.rotation * Vector3::up());
  node.pointerPose = node.pose;

  bool trigger = Input::GetMouseButton(0), grip = Input::GetMouseButton(1);
  node.trigger = trigger ? 1.0f : 0.0f;
  node.grip = grip ? 1.0f : 0.0f;
  node.buttons.set(static_cast<size_t>(XRButton::Trigger), trigger);
  node.buttons.set(static_cast<size_t>(XRButton::Grip), grip);
  node.buttons.set(static_cast<size_t>(XRButton::Primary2DAxisClick), Input::GetMouseButton(2));
  node.buttons.set(static_cast<size_t>(XRButton::Secondary), Input::GetKey(KeyCode::B));
  node.buttons.set(static_cast<size_t>(XRButton::Menu), Input::GetKey(KeyCode::Tab));
  Vector2 stick(Input::GetAxis("Horizontal"), Input::GetAxis("Vertical"));
  node.primary2DAxis = stick;
  // A keyboard has no touch sensor, so any stick deflection counts as thumb contact.
  node.buttons.set(static_cast<size_t>(XRButton::Primary2DAxisTouch), stick.x != 0 || stick.y != 0);
}

}  // namespace engine
