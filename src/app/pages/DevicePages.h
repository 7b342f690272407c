#pragma once
// The device registration page: the six letters of the user code, the busy indicator, the error
// panel with its retry button, and the back button.
namespace engine {
class SceneObject;
class Transform;
}  // namespace engine

namespace app::DevicePages {

engine::SceneObject* DeviceRegisterPage(engine::Transform* parent);

}  // namespace app::DevicePages
