/*
 * Declares the adapter that presents one main component through the three shell interfaces for
 * session, navigation and scene.
 */
#pragma once
// The main component as the layers below see it (common/Shell.h): the main component installs
// this view of itself when it becomes the running shell.
#include "common/Shell.h"

namespace app {

class MainScript;

// Holds no state of its own beyond the reference, so what it reports is the main component's state
// at the moment of the call. The forward declaration above is enough here because only a reference
// is stored.
class MainScriptShell final : public IShellSession, public IShellNavigation, public IShellScene {
 public:
  // Explicit, so a main component is never turned into a shell by accident.
  explicit MainScriptShell(MainScript& main) : main_(main) {}

  // IShellSession
  bool IsOnline() const override;
  std::shared_ptr<identity::UserIdentity> CurrentUser() const override;
  identity::DeviceManager* CurrentDeviceManager() const override;
  bool IsDeviceRegistered() const override;
  std::optional<identity::IdentityType> SelectedWorkspaceOwner() const override;

  // IShellNavigation
  void ShowMainState(std::optional<std::string> errorMessage) override;
  engine::Task<void> ExitExperienceAsync() override;
  void LaunchOtherExperience(const std::string& id, const std::string& language, bool cardboard) override;
  void EditExperience(const std::string& id, const std::string& language) override;
  void EnterVR() override;
  void RemoveGUI() override;
  void SetFloorVisible(bool visible) override;
  void DisplayError(const std::string& message, const std::string& moreInformation) override;

  // IShellScene
  engine::SceneObject* Camera() const override;
  engine::SceneObject* CenterCamera() const override;
  engine::SceneObject* MainObject() const override;
  engine::Component* RecordingDisplay() const override;
  engine::SceneObject* OculusCameraRig() const override;
  engine::SceneObject* PicoMainController() const override;
  engine::SceneObject* WaveController() const override;
  void set_WaveController(engine::SceneObject* controller) override;
  devices::GazeStatusHandler* GazeStatus() const override;

 private:
  // Not owned; the main component must outlive this object, since no call checks for it.
  MainScript& main_;
};

}  // namespace app
