#pragma once
// The settings page's device section: the registered device's id, its organisation's name and
// its token's expiry, with a button that renews the token at once (a busy indicator until a new
// expiry shows). DeviceIconScript shows its icon while the settings point to a development or
// local server.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace app {
class ConnectionStateMessageBus;
}
namespace engine {
class Button;
class SceneObject;
class Text;
}  // namespace engine

namespace identity {

class DeviceManager;

class DeviceIdentitySettingsScript : public engine::Component {
 public:
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void RefreshToken();
  void OnRefreshChanges(bool refreshing);
  void EnableButton();
  void DisableButton();
  // The expiry in local time ("2026-12-27 20:15:00 +01:00"); none without a device or date.
  std::optional<std::string> ExpiryText() const;

  engine::Handle<engine::Text> DeviceId;
  engine::Handle<engine::Text> ParentOrgDisplayName;
  engine::Handle<engine::Text> TokenExpirationDate;
  engine::Handle<engine::Button> RefreshTokenButton;
  engine::Handle<engine::SceneObject> LoadingIcon;
  std::shared_ptr<app::ConnectionStateMessageBus> _connectionStateMessageBus;
  bool IsRefreshing = false;
  // The manager shown; none: the main component's.
  DeviceManager* Manager = nullptr;

 private:
  DeviceManager* CurrentManager() const;
  engine::ScopedSubscription up_, down_;
};

class DeviceIconScript : public engine::Component {
 public:
  void Update() override;
  engine::Handle<engine::SceneObject> DeviceIcon;
};

}  // namespace identity
