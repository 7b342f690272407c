/*
 * Writes the sign-in texts and switches what is visible with them; a text or panel handle that is
 * not set is skipped.
 */
#include "identity/LoginMessageScripts.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Text.h"

namespace identity {

void LoginErrorMessageScript::ClearError() {
  if (_errorMessageText) _errorMessageText->set_text("");
  SetErrorMessageVisibility(false);
}

void LoginErrorMessageScript::SetErrorMessage(AuthenticationErrors error) {
  if (_errorMessageText) _errorMessageText->set_text(AuthenticationErrorExtension::GetDescription(error));
  SetErrorMessageVisibility(true);
}

void LoginErrorMessageScript::SetErrorMessageVisibility(bool isVisible) {
  if (_errorPanel) _errorPanel->SetActive(isVisible);
}

void LoginMessageScript::SetLoginMessage(const std::optional<std::string>& loginMessage) {
  if (_loginMessageText) _loginMessageText->set_text(loginMessage.value_or(""));
  // No message and an empty one both hide the object, while "Connecting..." shows it.
  SetLoginMessageVisibility(loginMessage && !loginMessage->empty());
}

// Switches the whole scene object this component sits on, not just the text.
void LoginMessageScript::SetLoginMessageVisibility(bool isVisible) { sceneObject()->SetActive(isVisible); }

}  // namespace identity
