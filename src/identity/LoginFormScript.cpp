/*
 * Runs the sign-in form: Start fills in the last user and hooks the submit of both fields, Update
 * sets the button and handles the keys, and Submit carries out the login. Both fields' submit and
 * the keypad Enter key go through OnValidateForm, where submitting_ lets only one login run at a
 * time. During a login the whole interface is locked through an event.
 */
#include "identity/LoginFormScript.h"

#include "common/Strings.h"
#include "content/storage/SPrefs.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "identity/AuthenticationHelper.h"
#include "identity/IdentityEvents.h"

namespace identity {

void SetInterfaceLocked(bool locked) { IdentityEvents::InterfaceLockRequested().Invoke(locked); }

void LoginFormScript::Start() {
  const std::string last = SPrefs::GetString(SecurePreferences::LastUser);
  if (!last.empty() && _emailInput) _emailInput->set_text(last);
  if (_passwordInput) _passwordInput->set_contentType(engine::InputField::ContentType::Password);
  // Return in a field ends its editing before this component sees the key: the field's submit
  // stands for it.
  engine::Handle<LoginFormScript> self(this);
  auto submit = [self](const std::string&) {
    if (self) self->OnValidateForm();
  };
  if (_emailInput) emailSubmit_ = _emailInput->onSubmit.Subscribe(submit);
  if (_passwordInput) passwordSubmit_ = _passwordInput->onSubmit.Subscribe(submit);
}

void LoginFormScript::OnDestroy() {
  emailSubmit_.Unsubscribe();
  passwordSubmit_.Unsubscribe();
}

void LoginFormScript::Update() {
  DisableConnexionButtonIfNeeded();
  NavigateWithKeyboard();
}

bool LoginFormScript::IsFormFocused() const {
  return (_emailInput && _emailInput->isFocused()) || (_passwordInput && _passwordInput->isFocused());
}

void LoginFormScript::DisableConnexionButtonIfNeeded() {
  // Submit controls the button while a login runs; without this test the next Update would enable
  // it again, as the fields are still filled.
  if (!_credentialsConnectionButton || submitting_) return;
  const bool filled = _emailInput && !_emailInput->text().empty() && _passwordInput && !_passwordInput->text().empty();
  _credentialsConnectionButton->set_interactable(filled);
}

void LoginFormScript::NavigateWithKeyboard() {
  if (!IsFormFocused()) return;
  if (engine::Input::GetKeyDown(engine::KeyCode::KeypadEnter)) OnValidateForm();
  else if (engine::Input::GetKeyDown(engine::KeyCode::Tab)) OnTabKeyDown();
}

void LoginFormScript::OnTabKeyDown() {
  if (!_emailInput || !_passwordInput) return;
  // The caller has checked that one of the two fields has the focus, so if it is not the email
  // field it is the password field. Tab thus switches back and forth.
  if (_emailInput->isFocused()) {
    _emailInput->DeactivateInputField();
    _passwordInput->ActivateInputField();
  } else {
    _passwordInput->DeactivateInputField();
    _emailInput->ActivateInputField();
  }
}

void LoginFormScript::OnValidateForm() {
  if (submitting_) return;
  (void)Submit();
}

engine::Task<void> LoginFormScript::Submit() {
  // Taken before the await because the component may be destroyed during it; afterwards this
  // record tells whether members may still be touched.
  const auto life = this->life();
  submitting_ = true;
  _clearError.Invoke();
  OnUpdateConnectionMessage(app::Strings::Connecting.ToString());
  SetInterfaceLocked(true);
  if (_credentialsConnectionButton) _credentialsConnectionButton->set_interactable(false);
  engine::Handle<LoginFormScript> self(this);
  auto onError = [self](AuthenticationErrors e) {
    if (self) self->OnError(e);
  };
  auto onMessage = [self](const std::optional<std::string>& m) {
    if (self) self->OnUpdateConnectionMessage(m);
  };
  // The texts are copied into the coroutine before the await, so the login does not depend on the
  // fields staying alive. A missing field gives an empty text.
  const std::string name = _emailInput ? _emailInput->text() : "";
  const std::string password = _passwordInput ? _passwordInput->text() : "";
  const bool stay = _credentialsStayLoggedInToggle && _credentialsStayLoggedInToggle->isOn();
  auto login = AuthenticationHelper::LoginCredentialsAsync(name, password, stay, onError, onMessage);
  co_await login;
  // Unlocking comes before the life check because the lock covers the whole interface: if the form
  // was destroyed meanwhile, returning first would leave it locked. The call uses no member of the
  // form.
  SetInterfaceLocked(false);
  if (!life->alive) co_return;
  OnUpdateConnectionMessage(std::nullopt);
  submitting_ = false;
  // Enabled at once; the next Update sets it again according to whether both fields are filled.
  if (_credentialsConnectionButton) _credentialsConnectionButton->set_interactable(true);
}

}  // namespace identity
