#pragma once
// The two message components of the sign-in pages: the error panel (a sign-in failure's
// localized description) and the progress message ("Connecting...").
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "identity/Error.h"

namespace engine {
class Text;
class SceneObject;
}  // namespace engine

namespace identity {

class LoginErrorMessageScript : public engine::Component {
 public:
  engine::Handle<engine::Text> _errorMessageText;
  engine::Handle<engine::SceneObject> _errorPanel;

  void Start() override { ClearError(); }
  void ClearError();
  void SetErrorMessage(AuthenticationErrors error);
  void SetErrorMessageVisibility(bool isVisible);
};

// Shown exactly while it holds a message.
class LoginMessageScript : public engine::Component {
 public:
  engine::Handle<engine::Text> _loginMessageText;

  void SetLoginMessage(const std::optional<std::string>& loginMessage);
  void SetLoginMessageVisibility(bool isVisible);
};

}  // namespace identity
