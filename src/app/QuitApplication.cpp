#include "app/QuitApplication.h"

#include "app/Application.h"
#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "common/Strings.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"

namespace app {

void ExitOptionScript::OnClick() {
  Popup* popup = PopUpManager::CreatePopup(std::nullopt, std::nullopt, false);
  popup->set_YesAction([] { Application::Quit(); });
  popup->set_MainText(Strings::ExitConfirmPopupTitle.ToString());
  popup->set_SecondaryText(Strings::ExitConfirmPopupMessage.ToString());
}

void QuitApplication::ExitGame() { Application::Quit(); }

void QuitApplication::BackToUpLayer() {
  // The whole application is this one scene; there is no other layer to go back to.
  engine::Log::Warning("No scene to go back to");
}

void QuitGame::Update() {
  if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) Application::Quit();
}

}  // namespace app
