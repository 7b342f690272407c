/*
 * Forwards an experience's requests to the application shell and holds no state of its own. Each
 * call looks the shell up again through app::Shell, so one that goes away between calls is
 * noticed. Online state is asked of the session side, the rest of the navigation side, and a
 * request made without a shell is dropped.
 */
#include "player/MainScriptHost.h"

#include "common/Config.h"
#include "common/Shell.h"
#include "common/Strings.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace player {

bool MainScriptHost::IsOnline() const {
  auto* shell = app::Shell::Session();
  return shell && shell->IsOnline();
}

engine::Task<void> MainScriptHost::ExitExperienceAsync() {
  auto* shell = app::Shell::Navigation();
  if (!shell) co_return;
  auto exit = shell->ExitExperienceAsync();
  co_await exit;
}

void MainScriptHost::LaunchOtherExperience(const std::string& id, const std::string& language, bool cardboard) {
  if (auto* shell = app::Shell::Navigation()) shell->LaunchOtherExperience(id, language, cardboard);
}

void MainScriptHost::EditExperience(const std::string& id, const std::string& language) {
  if (auto* shell = app::Shell::Navigation()) shell->EditExperience(id, language);
}

void MainScriptHost::DisplayError(const std::string& message, const std::string& moreInformation) {
  // Logged before the shell is looked up, so the error is recorded even when there is no page to
  // show it.
  engine::Log::Error("Launch error: {} {}", message, moreInformation);
  if (auto* shell = app::Shell::Navigation()) shell->DisplayError(message, moreInformation);
}

void MainScriptHost::EnterVR() {
  if (auto* shell = app::Shell::Navigation()) shell->EnterVR();
}

void MainScriptHost::RemoveGUI() {
  if (auto* shell = app::Shell::Navigation()) shell->RemoveGUI();
}

void MainScriptHost::SetFloorVisible(bool visible) {
  if (auto* shell = app::Shell::Navigation()) shell->SetFloorVisible(visible);
}

}  // namespace player
