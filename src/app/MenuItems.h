#pragma once
// The small components of the menu and the pages: refresh, device registration, the signed-in
// user's name, settings, sign-in or sign-out, the version label, the in-experience menu opener,
// the samples button and the removal of desktop-only objects on phones. Main thread only.
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Task.h"
#include "engine/math/Color.h"

namespace engine {
class Button;
class Image;
class SceneObject;
class Text;
}  // namespace engine

namespace app {

class ConnectionStateMessageBus;

class RefreshMenuItemScript : public engine::Component {
 public:
  engine::Handle<engine::Button> _refreshButton;
  std::shared_ptr<ConnectionStateMessageBus> _connectionStateMessageBus;

  void Update() override;
  // Reloads the experience list and the device's information, then shows the home page.
  engine::Task<void> OnClick();
  // The transport failures that mean the host cannot be reached (curl's codes).
  static bool IsHostUnreachable(std::exception_ptr error);

 private:
  bool running_ = false;
};

class RegisterDeviceMenuItem : public engine::Component {
 public:
  engine::Handle<engine::Button> _buttonScript;
  // The button's localized label, replaced by the device name while the device is registered.
  std::string LabelKey = "RegisterDevice";
  void Start() override { Refresh(); }
  void Update() override { Refresh(); }
  void OnClick();

 private:
  void Refresh();
  std::optional<std::string> shownName_;
  bool labelShown_ = false;
};

class UserOptionScript : public engine::Component {
 public:
  engine::Handle<engine::Text> _optionText;
  std::optional<std::string> _userDisplayName;
  void Start() override;
  void Update() override;

 private:
  void Show(const std::optional<std::string>& name);
  bool shown_ = false;
};

// Opens the settings page.
class SettingsOptionScript : public engine::Component {
 public:
  void OnClick();
};

// Signs in (the sign-in page) or, once signed in, signs out after a confirming pop-up. Its icon
// and label follow the signed-in state within a frame.
class LoginOptionItemScript : public engine::Component {
 public:
  engine::Handle<engine::Image> _icon;
  engine::Handle<engine::Text> _optionLabel;
  // The icon's colour for each state.
  engine::Color _loginColor{0.25f, 0.86f, 0.8f, 1}, _logoutColor{0.86f, 0.3f, 0.3f, 1};
  // The sign-in state last shown.
  bool _isConnected = false;

  void Start() override;
  void Update() override;
  void OnClick();

 private:
  void Show();
};

class VersionText : public engine::Component {
 public:
  void Start() override;
};

class OpenMenuButtonScript : public engine::Component {
 public:
  engine::Handle<engine::SceneObject> menuOpener;
  void Update() override;
};

class DemoButtonScript : public engine::Component {
 public:
  engine::Task<void> OnClick();
};

class DestroySelfOnMobile : public engine::Component {
 public:
  void Start() override;
};

}  // namespace app
