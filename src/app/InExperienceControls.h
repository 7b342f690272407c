#pragma once
// The learner's controls during play, made with the scene: the menu button that opens the
// restart, exit and interaction-mode buttons; the floor's restart bubble; the "press back again
// to leave" notice on the camera. The buttons only raise requests on the control bus.
#include <memory>

namespace engine {
class SceneObject;
class Transform;
}  // namespace engine

namespace devices {
class GazeStatusHandler;
}

namespace player {
class ExperienceControlMessageBus;
class OpenMenuButtonScript;
}  // namespace player

namespace app {

namespace InExperienceControls {

// Where the menu button stands on the floor object: low and to the right of the learner's view,
// facing the eye.
inline constexpr float MenuX = 0.45f, MenuY = 1.2f, MenuZ = 1.0f;
// Where the restart bubble lies on the floor, ahead of the learner.
inline constexpr float RestartBubbleZ = 0.9f;

// The menu button "OpenMenuButton" with its buttons "RestartButton", "ExitButton" and
// "SwitchModeButton", closed and hidden; the floor's InExperienceMenuScript shows it during play.
player::OpenMenuButtonScript* MakeMenu(engine::Transform* floor,
                                       const std::shared_ptr<player::ExperienceControlMessageBus>& bus,
                                       devices::GazeStatusHandler* gaze);
// The floor's "RestartBubble" with its "Logo" and confirmation "Text" faces.
engine::SceneObject* MakeRestartBubble(engine::Transform* floor);
// The camera's "ExitMessage", hidden.
engine::SceneObject* MakeExitMessage(engine::Transform* cameraChildren);

}  // namespace InExperienceControls

}  // namespace app
