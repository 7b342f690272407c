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

void MainScriptHost::DisplayError(const std::string& message) {
  engine::Log::Error("Launch error: {}", message);
  // The user reads why the launch failed; OK leads back to the pages.
  const auto cut = message.find('\n');
  app::PopUpRequest popUp;
  popUp.mainText = message.substr(0, cut);
  popUp.secondaryText = cut == std::string::npos ? std::string() : message.substr(cut + 1);
  popUp.yesText = app::Strings::OK.ToString();
  popUp.disableNoButton = true;
  popUp.yesAction = [] {
    if (auto* shell = app::Shell::Navigation()) {
      auto exit = shell->ExitExperienceAsync();
      (void)exit;
    }
  };
  try {
    app::Shell::ShowPopUp(popUp);
  } catch (const std::exception& e) {
    engine::Log::Warning("The launch error is not shown: {}", e.what());
  }
}

void MainScriptHost::RemoveGUI() {
  if (auto* shell = app::Shell::Navigation()) shell->RemoveGUI();
}

void MainScriptHost::SetFloorVisible(bool visible) {
  if (auto* shell = app::Shell::Navigation()) shell->SetFloorVisible(visible);
}

}  // namespace player
