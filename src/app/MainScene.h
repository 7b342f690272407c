#pragma once
// Builds the application's scene: the main object with the main component and its jobs, the
// camera rig, the GUI canvas with its page content and network icons, the event system, and the
// shared assets (connection state, gaze state, experience control bus). What the original set up
// in its engine editor is made here, in code. Registers the page and pop-up templates.
#include <memory>

#include "engine/core/Object.h"
#include "identity/net/ConnectionStateMessageBus.h"

namespace engine {
class SceneObject;
}
namespace devices {
class GazeStatusHandler;
}
namespace player {
class ExperienceControlMessageBus;
}

namespace app {

class LaunchServices;
class MainScript;

struct MainSceneOptions {
  // The launch's calls of the other subsystems (the real ones when null).
  std::shared_ptr<LaunchServices> services;
  // The online probe (the server's health request when empty).
  ConnectionStateMessageBus::Probe probe;
};

struct MainScene {
  engine::Handle<engine::SceneObject> main;
  engine::Handle<MainScript> mainScript;
  engine::Handle<engine::SceneObject> cameraRig;
  engine::Handle<engine::SceneObject> centerCamera;
  engine::Handle<engine::SceneObject> guiCanvas;
  engine::Handle<engine::SceneObject> eventSystem;
  std::shared_ptr<ConnectionStateMessageBus> connection;
  std::shared_ptr<devices::GazeStatusHandler> gaze;
  std::shared_ptr<player::ExperienceControlMessageBus> experienceControl;

  // Needs a running engine; the main component starts at the next frame.
  static MainScene Build(MainSceneOptions options = {});
  // The desktop's start after its VR choice: builds the scene, and a choice of VR that found no
  // device shows "No VR device found" over the flat view.
  static MainScene BuildAfterVRChoice(bool vrFailed, MainSceneOptions options = {});
  // The desktop's start: the VR choice (OpenVRSelection) with its two buttons, "Play in VR" and
  // "Play on this screen", and a loading panel; it builds the player scene (BuildAfterVRChoice)
  // once the choice is made, at once in the flat view where no headset answers. Returns the start
  // scene's root (destroyed when the player scene is built).
  static engine::SceneObject* BuildDesktopStart(MainSceneOptions options = {});
};

}  // namespace app
