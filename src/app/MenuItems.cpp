#include "app/MenuItems.h"

#include <curl/curl.h>

#include "app/GUICanvas.h"
#include "app/MainScript.h"
#include "app/MorvelWidgets.h"
#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "common/Config.h"
#include "common/Strings.h"
#include "devices/DeviceSettings.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/net/HttpRequestException.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "identity/AuthenticationHelper.h"
#include "identity/DeviceManager.h"
#include "identity/Identity.h"
#include "identity/net/ConnectionStateMessageBus.h"
#include "telemetry/ErrorManager.h"
#include "telemetry/InsightsManager.h"

namespace app {

// --- Refresh -----------------------------------------------------------------------------------

void RefreshMenuItemScript::Update() {
  if (engine::Button* button = _refreshButton.get(); button && !running_)
    button->set_interactable(Config::IsOnlineAndAuthenticated());
}

bool RefreshMenuItemScript::IsHostUnreachable(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const engine::HttpRequestException& e) {
    if (!e.TransportCode) return false;
    const int code = *e.TransportCode;
    return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY;
  } catch (...) {
    return false;
  }
}

engine::Task<void> RefreshMenuItemScript::OnClick() {
  MainScript* main = Config::mainScript.get();
  if (!main || running_) co_return;
  const auto life = this->life();
  engine::Handle<MainScript> mainHandle(main);
  const std::shared_ptr<ConnectionStateMessageBus> bus =
      _connectionStateMessageBus ? _connectionStateMessageBus : main->ConnectionStateMessageBus;
  running_ = true;
  // A new attempt replaces what the last one said.
  if (main->GUICanvas)
    if (auto* canvas = main->GUICanvas->GetComponent<GUICanvas>()) canvas->set_ErrorMessage(std::nullopt);
  main->set_IsUIEnabled(false);
  if (engine::Button* button = _refreshButton.get()) button->set_interactable(false);
  telemetry::InsightsManager::UIEvent(telemetry::InsightsManager::UIEventType::RefreshList);
  MainScript::set_State(ApplicationState::Loading);
  std::exception_ptr failure;
  try {
    auto list = identity::AuthenticationHelper::RefreshExperienceListAsync();
    co_await list;
    if (mainHandle && mainHandle->DeviceManager) {
      mainHandle->DeviceManager->ForceRefreshToken();
      auto device = mainHandle->DeviceManager->RefreshDeviceInformation();
      co_await device;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (MainScript* m = mainHandle.get()) {
    if (failure && IsHostUnreachable(failure)) {
      if (bus) bus->ConnectionIsDown();
    } else if (failure) {
      // Any other failure is reported and the learner gets the home page back with its message.
      telemetry::ErrorManager::Report(failure, std::string("Refreshing the experience list failed"));
      std::string message = Strings::UnknownError;
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& e) {
        message = e.what();
      } catch (...) {
      }
      if (m->GUICanvas)
        if (auto* canvas = m->GUICanvas->GetComponent<GUICanvas>()) canvas->set_ErrorMessage(message);
    }
    m->ShowHome();
    m->set_IsUIEnabled(true);
  }
  if (!life->alive) co_return;
  running_ = false;
  if (engine::Button* button = _refreshButton.get()) button->set_interactable(true);
}

// --- Device registration -----------------------------------------------------------------------

void RegisterDeviceMenuItem::Refresh() {
  MorvelButtonScript* button = _buttonScript.get();
  if (!button) return;
  MainScript* main = Config::mainScript.get();
  const bool registered = main && main->DeviceManager && main->DeviceManager->IsRegistered();
  const std::string text = registered ? main->DeviceManager->DeviceDisplayName().value_or("") : std::string();
  if (button->Disabled == registered && button->CustomButtonText() == text) return;
  button->Disabled = registered;
  button->set_CustomButtonText(text);
  button->UpdateDisplay(true);
}

void RegisterDeviceMenuItem::OnClick() {
  MainScript* main = Config::mainScript.get();
  if (main && main->DeviceManager && main->DeviceManager->IsRegistered()) return;
  MainScript::set_State(ApplicationState::DeviceRegister);
}

// --- User name ---------------------------------------------------------------------------------

namespace {
std::optional<std::string> CurrentName() {
  MainScript* main = Config::mainScript.get();
  if (!main || !main->CurrentUser) return std::nullopt;
  return main->CurrentUser->DisplayName;
}
}  // namespace

void UserOptionScript::Show(const std::optional<std::string>& name) {
  _userDisplayName = name;
  shown_ = true;
  if (engine::Text* text = _optionText.get()) text->set_text(name ? *name : std::string(Strings::Anonymous));
}

void UserOptionScript::Start() { Show(CurrentName()); }

void UserOptionScript::Update() {
  const std::optional<std::string> name = CurrentName();
  if (!shown_ || name != _userDisplayName) Show(name);
}

// --- Settings, sign-in and sign-out ----------------------------------------------------------------

void SettingsOptionScript::OnClick() {
  if (MainScript* main = Config::mainScript.get()) main->ShowSettings();
}

void LoginOptionItemScript::Show() {
  if (engine::Text* label = _optionLabel.get()) label->set_text(_isConnected ? Strings::Logout.ToString() : Strings::Login.ToString());
  if (engine::Image* icon = _icon.get()) icon->set_color(_isConnected ? _logoutColor : _loginColor);
}

void LoginOptionItemScript::Start() {
  _isConnected = Config::IsUserAuthenticated();
  Show();
}

void LoginOptionItemScript::Update() {
  const bool connected = Config::IsUserAuthenticated();
  if (connected == _isConnected) return;
  _isConnected = connected;
  Show();
}

void LoginOptionItemScript::OnClick() {
  if (!_isConnected) {
    if (MainScript* main = Config::mainScript.get()) main->ShowLogin();
    return;
  }
  Popup* popup = PopUpManager::CreatePopup(Strings::Logout.ToString(), Strings::LogoutConfirm.ToString(), false);
  if (!popup) return;
  // A clean sign-out: the stored user, its tokens and the selection go; the main state follows.
  popup->set_YesAction([] { identity::AuthenticationHelper::Logout(true, std::nullopt); });
}

// --- Small scripts -----------------------------------------------------------------------------

void VersionText::Start() {
  MainScript::AppVersion = Config::version;
  if (auto* text = GetComponent<engine::Text>()) text->set_text("v" + Config::version + " ");
}

void InExperienceMenuScript::Update() {
  engine::SceneObject* opener = menuOpener.get();
  if (!opener) return;
  const bool playing = Config::InExperience();
  if (opener->activeSelf() != playing) opener->SetActive(playing);
}

engine::Task<void> DemoButtonScript::OnClick() {
  if (MainScript* main = Config::mainScript.get()) co_await main->ShowSamples();
}

void DestroySelfOnMobile::Start() {
  if (Config::DeviceSettings().IsMobile()) engine::Destroy(sceneObject());
}

}  // namespace app
