#pragma once
// The device pages. The registration page: the six letters of the user code, the busy indicator, the error
// panel with its retry button, and the back button.
namespace engine {
class SceneObject;
class Transform;
}  // namespace engine

namespace app::DevicePages {

engine::SceneObject* DeviceRegisterPage(engine::Transform* parent);
// The settings page's section of the registered device (it hides itself without one) and the
// development-server icon.
engine::SceneObject* AddDeviceSection(engine::SceneObject* settingsPage);

}  // namespace app::DevicePages
