/*
 * Fills the section once from the current DeviceManager, then watches for a renewed token. Start
 * hides the whole section when no device is registered; otherwise it writes the texts and ties the
 * button to the connection state. RefreshToken asks the manager for a renewal and enters the busy
 * state, which Update leaves as soon as the formatted expiry differs from the text in the label.
 * DeviceIconScript works apart from this and decides its icon anew on each Update.
 */
#include "identity/DeviceIdentitySettingsScript.h"

#include <ctime>

#include "common/Config.h"
#include "common/PlayerSettings.h"
#include "common/Shell.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "identity/DeviceManager.h"
#include "identity/net/ConnectionStateMessageBus.h"

namespace identity {

DeviceManager* DeviceIdentitySettingsScript::CurrentManager() const {
  if (Manager) return Manager;
  app::IShellSession* shell = app::Shell::Session();
  return shell ? shell->CurrentDeviceManager() : nullptr;
}

std::optional<std::string> DeviceIdentitySettingsScript::ExpiryText() const {
  DeviceManager* m = CurrentManager();
  const auto date = m ? m->TokenExpirationDate() : std::nullopt;
  if (!date) return std::nullopt;
  const std::time_t t = std::chrono::system_clock::to_time_t(*date);
  std::tm local{};
  localtime_r(&t, &local);
  // A date with a four-digit year takes 25 characters ("2026-12-27 20:15:00 +0100"), so 64 bytes
  // leave ample room.
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
  std::string s = text;
  // "+0100" as "+01:00".
  if (s.size() >= 5) s.insert(s.size() - 2, ":");
  return s;
}

void DeviceIdentitySettingsScript::Start() {
  // The page builder sets the fields after adding the component: the section fills itself here.
  DeviceManager* m = CurrentManager();
  if (!m || !m->IsRegistered()) {
    sceneObject()->SetActive(false);
    return;
  }
  if (DeviceId) DeviceId->set_text(m->DeviceId().value_or(""));
  if (ParentOrgDisplayName) ParentOrgDisplayName->set_text(m->ParentOrganizationDisplayName().value_or(""));
  if (TokenExpirationDate) TokenExpirationDate->set_text(ExpiryText().value_or(""));
  if (!_connectionStateMessageBus) return;
  // The callbacks test this handle first, so a message that comes after the component is gone does
  // nothing.
  engine::Handle<DeviceIdentitySettingsScript> self(this);
  up_ = _connectionStateMessageBus->OnConnectionUp.Subscribe([self] {
    if (self) self->EnableButton();
  });
  down_ = _connectionStateMessageBus->OnConnectionDown.Subscribe([self] {
    if (self) self->DisableButton();
  });
  // The two events report changes only, so the present state is read once to give the button its
  // first setting.
  if (_connectionStateMessageBus->IsConnectionUp()) EnableButton();
  else DisableButton();
}

void DeviceIdentitySettingsScript::OnDestroy() {
  up_ = {};
  down_ = {};
}

void DeviceIdentitySettingsScript::RefreshToken() {
  if (DeviceManager* m = CurrentManager()) m->ForceRefreshToken();
  OnRefreshChanges(true);
}

void DeviceIdentitySettingsScript::OnRefreshChanges(bool refreshing) {
  IsRefreshing = refreshing;
  if (refreshing) DisableButton();
  else EnableButton();
  if (LoadingIcon) LoadingIcon->SetActive(refreshing);
  if (TokenExpirationDate) TokenExpirationDate->sceneObject()->SetActive(!refreshing);
}

void DeviceIdentitySettingsScript::Update() {
  if (!IsRefreshing || !TokenExpirationDate) return;
  const std::string text = ExpiryText().value_or("");
  // The hidden label still holds the old expiry and serves as the value to compare with. The new
  // text goes in before OnRefreshChanges(false) shows the label again.
  if (text == TokenExpirationDate->text()) return;
  TokenExpirationDate->set_text(text);
  OnRefreshChanges(false);
}

void DeviceIdentitySettingsScript::EnableButton() {
  if (RefreshTokenButton) RefreshTokenButton->set_interactable(true);
}

void DeviceIdentitySettingsScript::DisableButton() {
  if (RefreshTokenButton) RefreshTokenButton->set_interactable(false);
}

void DeviceIconScript::Update() {
  auto settings = app::Config::settings();
  // Settings that are not there hide the icon.
  const bool show = settings && (settings->IsDev() || settings->IsLocal());
  if (DeviceIcon && DeviceIcon->activeSelf() != show) DeviceIcon->SetActive(show);
}

}  // namespace identity
