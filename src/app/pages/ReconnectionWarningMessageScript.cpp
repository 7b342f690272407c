#include "app/pages/ReconnectionWarningMessageScript.h"

#include <string>

#include "app/Config.h"
#include "app/GUICanvas.h"
#include "app/MainScript.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Text.h"

namespace app {

void ReconnectionWarningMessageScript::Update() {
  const ApplicationState s = MainScript::State();
  const bool pageState = s == ApplicationState::Group || s == ApplicationState::Home || s == ApplicationState::Login ||
                         s == ApplicationState::Landing;
  MainScript* main = Config::mainScript.get();
  GUICanvas* canvas = main && main->GUICanvas ? main->GUICanvas->GetComponent<GUICanvas>() : nullptr;
  const std::string message = canvas && canvas->ErrorMessage() ? *canvas->ErrorMessage() : std::string();
  if (engine::Text* text = _errorText.get()) {
    text->set_text(pageState ? message : std::string());
    text->set_enabled(pageState && !message.empty());
  }
}

}  // namespace app
