/*
 * Forwards the shell interfaces to the main component, so that lower layers can use it without
 * knowing its class. Queries read the main component's present fields on each call and nothing is
 * cached here, so an answer can change between two calls. Commands pass straight through, apart
 * from launching another experience, which first takes down the running one.
 */
#include "app/MainScriptShell.h"

#include "app/MainScript.h"
#include "devices/GazeStatusHandler.h"
#include "engine/core/SceneObject.h"
#include "identity/DeviceManager.h"
#include "player/tags/RecordingTimer.h"

namespace app {

bool MainScriptShell::IsOnline() const { return main_.IsOnline(); }
// Returned as a shared pointer, so the user object stays alive for the caller even if the main
// component moves on to another user.
std::shared_ptr<identity::UserIdentity> MainScriptShell::CurrentUser() const { return main_.CurrentUser; }
identity::DeviceManager* MainScriptShell::CurrentDeviceManager() const { return main_.DeviceManager.get(); }
// Without a device manager the device counts as unregistered.
bool MainScriptShell::IsDeviceRegistered() const { return main_.DeviceManager && main_.DeviceManager->IsRegistered(); }
std::optional<identity::IdentityType> MainScriptShell::SelectedWorkspaceOwner() const {
  return main_.SelectedWorkspaceOwner;
}

void MainScriptShell::ShowMainState(std::optional<std::string> errorMessage) { main_.ShowMainState(std::move(errorMessage)); }
engine::Task<void> MainScriptShell::ExitExperienceAsync() { return main_.ExitExperienceAsync(); }
void MainScriptShell::EnterVR() { main_.EnterVR(); }

// The order matters: the running experience is destroyed and the background shown before the next
// one launches, so the two never overlap.
void MainScriptShell::LaunchOtherExperience(const std::string& id, const std::string& language, bool cardboard) {
  main_.DestroyExperience();
  main_.ShowBackground();
  main_.LaunchExperience(id, language, cardboard);
}
void MainScriptShell::EditExperience(const std::string& id, const std::string& language) {
  main_.EditExperience(id, language);
}
void MainScriptShell::RemoveGUI() { main_.RemoveGUI(); }
// Does nothing while there is no floor object.
void MainScriptShell::SetFloorVisible(bool visible) {
  if (main_.bottomGO) main_.bottomGO->SetActive(visible);
}
void MainScriptShell::DisplayError(const std::string& message, const std::string& moreInformation) {
  main_.DisplayError(message, moreInformation);
}

engine::SceneObject* MainScriptShell::Camera() const { return main_.Camera(); }
engine::SceneObject* MainScriptShell::CenterCamera() const { return main_.CenterCamera(); }
engine::SceneObject* MainScriptShell::MainObject() const { return main_.sceneObject(); }
engine::Component* MainScriptShell::RecordingDisplay() const { return main_.Timer.get(); }
engine::SceneObject* MainScriptShell::OculusCameraRig() const { return main_.OVRCamera.get(); }
engine::SceneObject* MainScriptShell::PicoMainController() const { return main_.PicoMainController.get(); }
engine::SceneObject* MainScriptShell::WaveController() const { return main_.WaveController.get(); }
void MainScriptShell::set_WaveController(engine::SceneObject* controller) { main_.WaveController = controller; }
devices::GazeStatusHandler* MainScriptShell::GazeStatus() const { return main_.GazeStatusHandler.get(); }

}  // namespace app
