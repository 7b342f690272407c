#pragma once
// Device-dependent set-up of interface objects.
namespace engine {
class SceneObject;
}

namespace devices::DeviceHelper {

// Enables on the object the UI ray caster that suits the running device, where it has one.
void EnableRightRaycaster(engine::SceneObject* gameObject);

}  // namespace devices::DeviceHelper
