#pragma once
// The access-code form: the code field, the stay-signed-in toggle and the submit button
// (disabled while the field is empty). Return or keypad Enter in the field submits. A
// submission locks the interface until the sign-in ends; failures and progress come back
// through the form's events.
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Task.h"
#include "identity/Error.h"

namespace engine {
class Button;
class InputField;
class Toggle;
}  // namespace engine

namespace identity {

class CodeFormScript : public engine::Component {
 public:
  engine::Handle<engine::InputField> _codeInput;
  engine::Handle<engine::Button> _codeConnectionButton;
  engine::Handle<engine::Toggle> _codeStayLoggedInToggle;
  engine::Event<> _clearError;
  engine::Event<AuthenticationErrors> _onError;
  engine::Event<const std::optional<std::string>&> _onUpdateConnectionMessage;

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Puts the code into the field, waits one frame, then submits the form.
  engine::Routine LaunchExperienceByCode(std::string code);
  void OnValidateForm();
  void OnError(AuthenticationErrors error) { _onError.Invoke(error); }
  void OnUpdateConnectionMessage(const std::optional<std::string>& message) { _onUpdateConnectionMessage.Invoke(message); }
  // The field's text.
  std::string Code() const;
  bool IsSubmitting() const { return submitting_; }

 private:
  engine::Task<void> Submit();
  bool submitting_ = false;
  engine::ScopedSubscription codeSubmit_;
};

}  // namespace identity
