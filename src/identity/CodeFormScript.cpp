/*
 * Runs one access-code sign-in at a time from a text field. The field's submit event, the keypad
 * key polled in Update and LaunchExperienceByCode all meet in OnValidateForm, which starts the
 * Submit coroutine unless submitting_ is set. Submit reports through the form's events and undoes
 * its lock and flag once the sign-in task ends.
 */
#include "identity/CodeFormScript.h"

#include "common/Strings.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "identity/AuthenticationHelper.h"
#include "identity/LoginFormScript.h"

namespace identity {

void CodeFormScript::Start() {
  if (!_codeInput) return;
  _codeInput->ActivateInputField();
  // The callback holds a handle, not this, so an event that arrives after the form is gone does
  // nothing.
  engine::Handle<CodeFormScript> self(this);
  codeSubmit_ = _codeInput->onSubmit.Subscribe([self](const std::string&) {
    if (self) self->OnValidateForm();
  });
}

void CodeFormScript::OnDestroy() { codeSubmit_.Unsubscribe(); }

void CodeFormScript::Update() {
  // While submitting_ is set the button stays as Submit left it; without this test the next frame
  // would enable it again.
  if (_codeConnectionButton && !submitting_) _codeConnectionButton->set_interactable(!Code().empty());
  if (_codeInput && _codeInput->isFocused() && engine::Input::GetKeyDown(engine::KeyCode::KeypadEnter)) OnValidateForm();
}

std::string CodeFormScript::Code() const { return _codeInput ? _codeInput->text() : ""; }

engine::Routine CodeFormScript::LaunchExperienceByCode(std::string code) {
  if (_codeInput) _codeInput->set_text(code);
  co_await engine::NextFrame();
  OnValidateForm();
}

void CodeFormScript::OnValidateForm() {
  if (submitting_) return;
  (void)Submit();
}

engine::Task<void> CodeFormScript::Submit() {
  // Taken before the wait, because the form can be destroyed during the sign-in and its members
  // may then no longer be touched.
  const auto life = this->life();
  submitting_ = true;
  _clearError.Invoke();
  OnUpdateConnectionMessage(app::Strings::Connecting.ToString());
  SetInterfaceLocked(true);
  if (_codeConnectionButton) _codeConnectionButton->set_interactable(false);
  engine::Handle<CodeFormScript> self(this);
  auto onError = [self](AuthenticationErrors e) {
    if (self) self->OnError(e);
  };
  auto onMessage = [self](const std::optional<std::string>& m) {
    if (self) self->OnUpdateConnectionMessage(m);
  };
  const std::optional<bool> stay =
      _codeStayLoggedInToggle ? std::optional<bool>(_codeStayLoggedInToggle->isOn()) : std::nullopt;
  auto login = AuthenticationHelper::LoginCodeAsync(Code(), onError, onMessage, stay);
  co_await login;
  // Unlocking precedes the life check, so the interface does not stay locked when the form went
  // away meanwhile.
  SetInterfaceLocked(false);
  if (!life->alive) co_return;
  OnUpdateConnectionMessage(std::nullopt);
  submitting_ = false;
  if (_codeConnectionButton) _codeConnectionButton->set_interactable(true);
}

}  // namespace identity
