#pragma once
// Device-dependent set-up of interface objects and the main controller of the running kit.
namespace engine {
class Component;
class SceneObject;
}  // namespace engine

namespace devices {

namespace DeviceHelper {

// Enables on the object the UI ray caster that suits the running device, where it has one:
// outside VR the graphic ray caster; on the Oculus kit the Oculus ray caster; on Wave the Wave
// event-system component; on Pico the graphic ray caster and the Pico canvas component, with the
// object's box collider off.
void EnableRightRaycaster(engine::SceneObject* gameObject);

// Enables the object's T component when it has one.
template <typename T>
void EnableIfExists(engine::SceneObject* gameObject);

}  // namespace DeviceHelper

namespace ControllerHelper {
// The controller whose press runs the editor's next-click action and that carries its radial
// menu: the Pico or Wave main controller, or on the Oculus kit the rig's desktop-VR, Go or Quest
// right controller.
engine::SceneObject* GetMainControllerObject();
// A controller drives the editor: a headset in VR, or the mouse standing in for one on a flat
// desktop while an experience is edited.
bool IsControllerDriven();
}  // namespace ControllerHelper

}  // namespace devices

#include "engine/core/SceneObject.h"

template <typename T>
void devices::DeviceHelper::EnableIfExists(engine::SceneObject* gameObject) {
  if (!gameObject) return;
  if (auto* c = gameObject->GetComponent<T>()) c->set_enabled(true);
}
