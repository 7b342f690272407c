#include "player/MainScriptHost.h"

#include "app/Config.h"
#include "app/MainScript.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace player {

bool MainScriptHost::IsOnline() const {
  auto* m = app::Config::mainScript.get();
  return m && m->IsOnline();
}

engine::Task<void> MainScriptHost::ExitExperienceAsync() {
  auto* m = app::Config::mainScript.get();
  if (!m) co_return;
  auto exit = m->ExitExperienceAsync();
  co_await exit;
}

void MainScriptHost::LaunchOtherExperience(const std::string& id, const std::string& language, bool cardboard) {
  auto* m = app::Config::mainScript.get();
  if (!m) return;
  m->DestroyExperience();
  m->ShowBackground();
  m->LaunchExperience(id, language, cardboard);
}

void MainScriptHost::DisplayError(const std::string& message) {
  if (auto* m = app::Config::mainScript.get()) m->DisplayError(message);
  else engine::Log::Error("Launch error: {}", message);
}

void MainScriptHost::RemoveGUI() {
  if (auto* m = app::Config::mainScript.get()) m->RemoveGUI();
}

void MainScriptHost::SetFloorVisible(bool visible) {
  auto* m = app::Config::mainScript.get();
  if (m && m->bottomGO) m->bottomGO->SetActive(visible);
}

}  // namespace player
