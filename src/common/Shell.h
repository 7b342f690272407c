#pragma once
// What the services, the devices and the player ask of the shell. They never include the shell:
// they call these interfaces, which the main component installs when it starts (at the moment it
// becomes the running shell) and removes when it goes. Before that, and in tests without a main
// component, Shell::Session() and the others are none and each caller does without, as it always
// did. Pop-ups are installed apart, with the pop-up templates, since they work without a main
// component too. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/IdentityType.h"
#include "engine/core/Object.h"
#include "engine/core/Task.h"

namespace engine {
class Component;
class SceneObject;
}  // namespace engine
namespace identity {
class DeviceManager;
class UserIdentity;
}  // namespace identity
namespace devices {
class GazeStatusHandler;
}

namespace app {

// The session the shell keeps: reachability, the signed-in user and the registered device.
class IShellSession {
 public:
  virtual ~IShellSession() = default;
  virtual bool IsOnline() const = 0;
  virtual std::shared_ptr<identity::UserIdentity> CurrentUser() const = 0;
  virtual identity::DeviceManager* CurrentDeviceManager() const = 0;
  virtual bool IsDeviceRegistered() const = 0;
  virtual std::optional<identity::IdentityType> SelectedWorkspaceOwner() const = 0;
};

// Page changes, and the running experience's way back to the pages.
class IShellNavigation {
 public:
  virtual ~IShellNavigation() = default;
  // Runs on its own: callers do not wait for it.
  virtual void ShowMainState(std::optional<std::string> errorMessage) = 0;
  virtual engine::Task<void> ExitExperienceAsync() = 0;
  // Takes the running experience down and launches another.
  virtual void LaunchOtherExperience(const std::string& id, const std::string& language, bool cardboard) = 0;
  // Switches into VR (MainScript::EnterVR): a launch that was asked to start in VR.
  virtual void EnterVR() = 0;
  // The editor takes the experience (MainScript::EditExperience).
  virtual void EditExperience(const std::string& id, const std::string& language) = 0;
  virtual void RemoveGUI() = 0;
  virtual void SetFloorVisible(bool visible) = 0;
  // The launch-error page with an error's headline and detail (may be empty); its back button
  // leaves the experience.
  virtual void DisplayError(const std::string& message, const std::string& moreInformation) = 0;
};

// The scene objects the shell owns: the camera rig of the device, the main object (which carries
// the click-to-grab handler), the microphone tags' recording display, the controllers.
class IShellScene {
 public:
  virtual ~IShellScene() = default;
  virtual engine::SceneObject* Camera() const = 0;
  virtual engine::SceneObject* CenterCamera() const = 0;
  virtual engine::SceneObject* MainObject() const = 0;
  virtual engine::Component* RecordingDisplay() const = 0;
  virtual engine::SceneObject* OculusCameraRig() const = 0;
  virtual engine::SceneObject* PicoMainController() const = 0;
  virtual engine::SceneObject* WaveController() const = 0;
  virtual void set_WaveController(engine::SceneObject* controller) = 0;
  virtual devices::GazeStatusHandler* GazeStatus() const = 0;
};

// A pop-up as a service describes it. The texts may be none; an empty button label hides the
// button at the pop-up's first frame.
struct PopUpRequest {
  std::optional<std::string> mainText, secondaryText;
  std::optional<std::string> yesText;
  bool disableButtons = false;
  bool disableNoButton = false;
  std::function<void()> yesAction, noAction;
};

class IPopUps {
 public:
  virtual ~IPopUps() = default;
  // Closes the current pop-up (its callbacks do not run) and shows this one. The handle is alive
  // while the pop-up is open. Throws std::runtime_error when the pop-up cannot be made.
  virtual engine::Handle<engine::Component> Show(const PopUpRequest& request) = 0;
};

struct Shell {
  // owner: the installing object; the interfaces are none once it is destroyed.
  static void Install(const engine::Object& owner, IShellSession* session, IShellNavigation* navigation,
                      IShellScene* scene);
  // Removes what owner installed (nothing when another owner installed since).
  static void Uninstall(const engine::Object& owner);
  static IShellSession* Session();
  static IShellNavigation* Navigation();
  static IShellScene* Scene();

  static void InstallPopUps(IPopUps* popUps);
  // none when no pop-ups were installed.
  static IPopUps* PopUps();
  // Shows the pop-up through the installed pop-ups; throws std::runtime_error, as a missing
  // template does, when none are installed.
  static engine::Handle<engine::Component> ShowPopUp(const PopUpRequest& request);

  // Forgets the main component's interfaces (tests; the pop-ups stay).
  static void Reset();
};

}  // namespace app
