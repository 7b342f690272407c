/*
 * Runs the menu's small buttons and labels against shared state: the main script, Config and the
 * device manager. Labels that can change poll that state in Update and redraw when it differs from
 * the value last shown, so nobody has to notify them. The refresh is the long operation: it locks
 * the interface, awaits the network and unlocks the interface whether or not the requests failed.
 * Objects may go while it waits, so it looks up the main script and checks itself again before
 * touching either.
 */
#include "app/MenuItems.h"

#include <curl/curl.h>

#include "app/GUICanvas.h"
#include "app/LocalizedLabel.h"
#include "app/MainScript.h"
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

namespace {

engine::Text* Label(engine::Button* button) {
  return button ? button->sceneObject()->GetComponentInChildren<engine::Text>(true) : nullptr;
}

}  // namespace

// --- Refresh -----------------------------------------------------------------------------------

void RefreshMenuItemScript::Update() {
  // While a refresh runs, OnClick owns the button's state; without the running_ test this would
  // enable the button again in mid-request.
  if (engine::Button* button = _refreshButton.get(); button && !running_)
    button->set_interactable(Config::IsOnlineAndAuthenticated());
}

// The exception has to be rethrown to learn its type. Only the three connect and resolve codes
// count, so a timeout, for example, gives false and is reported as an ordinary error.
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
  // Taken before the first await, so that the end of the coroutine can tell whether this component
  // still exists.
  const auto life = this->life();
  engine::Handle<MainScript> mainHandle(main);
  // The component's own bus wins over the main script's. The local shared pointer keeps the chosen
  // bus alive across the awaits.
  const std::shared_ptr<ConnectionStateMessageBus> bus =
      _connectionStateMessageBus ? _connectionStateMessageBus : main->ConnectionStateMessageBus;
  running_ = true;
  main->set_IsUIEnabled(false);
  if (engine::Button* button = _refreshButton.get()) button->set_interactable(false);
  telemetry::InsightsManager::UIEvent(telemetry::InsightsManager::UIEventType::RefreshList);
  MainScript::set_State(ApplicationState::Loading);
  // The failure is kept and handled after the try block, so success and failure both reach the
  // steps that restore the page.
  std::exception_ptr failure;
  try {
    auto list = identity::AuthenticationHelper::RefreshExperienceListAsync();
    co_await list;
    // The main script may have gone during the await, so from here on it is reached through the
    // handle, not through the raw pointer.
    if (mainHandle && mainHandle->DeviceManager) {
      mainHandle->DeviceManager->ForceRefreshToken();
      auto device = mainHandle->DeviceManager->RefreshDeviceInformation();
      co_await device;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (MainScript* m = mainHandle.get()) {
    // An unreachable host is announced on the bus only, with no error report and no message on the
    // page.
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
    // Reached after a failure too; otherwise the interface disabled at the start would stay
    // locked.
    m->ShowHome();
    m->set_IsUIEnabled(true);
  }
  // Members may be touched only if the component survived the awaits; the main script was restored
  // above in either case.
  if (!life->alive) co_return;
  running_ = false;
  if (engine::Button* button = _refreshButton.get()) button->set_interactable(true);
}

// --- Device registration -----------------------------------------------------------------------

void RegisterDeviceMenuItem::Refresh() {
  // Runs every frame, so it writes the label only when the remembered state differs from the
  // present one.
  engine::Button* button = _buttonScript.get();
  if (!button) return;
  MainScript* main = Config::mainScript.get();
  const bool registered = main && main->DeviceManager && main->DeviceManager->IsRegistered();
  engine::Text* label = Label(button);
  if (registered) {
    const std::optional<std::string> name = main->DeviceManager->DeviceDisplayName();
    // Written when the localized label was showing or the name changed: going from "A" to "B"
    // writes once, and the next frame finds them equal.
    if (label && (labelShown_ || shownName_ != name)) {
      // The localized label goes first, so it cannot put its own text back over the device name.
      if (auto* localized = label->sceneObject()->GetComponent<LocalizedLabel>()) engine::Destroy(localized);
      label->set_text(name.value_or(""));
    }
    shownName_ = name;
    labelShown_ = false;
    button->set_interactable(false);
  } else {
    if (label && !labelShown_) {
      auto* localized = label->sceneObject()->GetComponent<LocalizedLabel>();
      if (!localized || localized->Key() != LabelKey) label->sceneObject()->AddComponent<LocalizedLabel>()->SetKey(LabelKey);
    }
    labelShown_ = true;
    // Forgetting the name makes a later registration start afresh.
    shownName_.reset();
    button->set_interactable(true);
  }
}

void RegisterDeviceMenuItem::OnClick() {
  MainScript* main = Config::mainScript.get();
  // Asks the device manager again instead of relying on the button having been disabled in time.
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
  // Tells "nothing drawn yet" from "drawn without a name", since both leave the stored name empty.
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
  // Label and icon are touched only when the sign-in state flips.
  if (connected == _isConnected) return;
  _isConnected = connected;
  Show();
}

void LoginOptionItemScript::OnClick() {
  if (!_isConnected) {
    if (MainScript* main = Config::mainScript.get()) main->ShowLogin();
    return;
  }
  // Nothing is signed out here; that happens only in the Yes action, so dismissing the pop-up
  // keeps the session.
  Popup* popup = PopUpManager::CreatePopup(Strings::Logout.ToString(), Strings::LogoutConfirm.ToString(), false);
  if (!popup) return;
  // A clean sign-out: the stored user, its tokens and the selection go; the main state follows.
  popup->set_YesAction([] { identity::AuthenticationHelper::Logout(true, std::nullopt); });
}

// --- Small scripts -----------------------------------------------------------------------------

void VersionText::Start() {
  // Also publishes the version to the main script's static field.
  MainScript::AppVersion = Config::version;
  if (auto* text = GetComponent<engine::Text>()) text->set_text("v" + Config::version + " ");
}

void OpenMenuButtonScript::Update() {
  if (engine::SceneObject* opener = menuOpener.get()) opener->SetActive(Config::InExperience());
}

engine::Task<void> DemoButtonScript::OnClick() {
  if (MainScript* main = Config::mainScript.get()) co_await main->ShowSamples();
}

void DestroySelfOnMobile::Start() {
  // Removes the whole object with its children, not just this component.
  if (Config::DeviceSettings().IsMobile()) engine::Destroy(sceneObject());
}

}  // namespace app
