#pragma once
// The password sign-in form: user name (or e-mail address), a masked password field, the
// stay-signed-in toggle and the submit button. The button is disabled while a field is empty;
// Return or keypad Enter in a focused field submits (even with a field empty: the sign-in then
// reports the outcome); Tab moves between the fields. A submission locks the interface and the
// button until the sign-in ends; failures and progress come back through the form's events,
// which the page binds to its message components.
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Task.h"
#include "identity/Error.h"

namespace engine {
class Button;
class InputField;
class Toggle;
}  // namespace engine

namespace identity {

class LoginFormScript : public engine::Component {
 public:
  engine::Handle<engine::InputField> _emailInput, _passwordInput;
  engine::Handle<engine::Button> _credentialsConnectionButton;
  engine::Handle<engine::Toggle> _credentialsStayLoggedInToggle;
  engine::Event<> _clearError;
  engine::Event<AuthenticationErrors> _onError;
  engine::Event<const std::optional<std::string>&> _onUpdateConnectionMessage;

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void DisableConnexionButtonIfNeeded();
  void NavigateWithKeyboard();
  void OnTabKeyDown();
  void OnValidateForm();
  void OnError(AuthenticationErrors error) { _onError.Invoke(error); }
  void OnUpdateConnectionMessage(const std::optional<std::string>& message) { _onUpdateConnectionMessage.Invoke(message); }
  bool IsFormFocused() const;
  bool IsSubmitting() const { return submitting_; }

 private:
  engine::Task<void> Submit();
  bool submitting_ = false;
  engine::ScopedSubscription emailSubmit_, passwordSubmit_;
};

// Shared by both forms: the interface lock of a submission.
void SetInterfaceLocked(bool locked);

}  // namespace identity
