/*
 * Turns connection events into the visibility of one icon: every handler asks a virtual predicate
 * of the concrete icon and passes the answer to Show. The subscriptions made in Start last until
 * OnDestroy.
 */
#include "app/NetworkIconScript.h"

#include "engine/core/SceneObject.h"
#include "identity/net/ConnectionStateMessageBus.h"

namespace app {

void NetworkIconScript::Start() {
  // Set before the channel test, so an icon without a channel still gets its start state:
  // NoWifiIconScript shown, the other two hidden.
  Show(ShownAtStart());
  if (!_connectionStateMessageBus) return;
  check_ = _connectionStateMessageBus->OnConnectionCheck.Subscribe([this] { Show(ShownOnCheck()); });
  up_ = _connectionStateMessageBus->OnConnectionUp.Subscribe([this] { Show(ShownOnUp()); });
  down_ = _connectionStateMessageBus->OnConnectionDown.Subscribe([this] { Show(ShownOnDown()); });
}

void NetworkIconScript::OnDestroy() {
  // The handlers capture a raw this, so they must not outlive the component.
  check_.Unsubscribe();
  up_.Unsubscribe();
  down_.Unsubscribe();
}

void NetworkIconScript::OnClick() {
  if (_connectionStateMessageBus) _connectionStateMessageBus->RequireConnectionStateUpdate();
}

bool NetworkIconScript::shown() const {
  engine::SceneObject* icon = Icon.get();
  return icon && icon->activeSelf();
}

void NetworkIconScript::Show(bool shown) {
  if (engine::SceneObject* icon = Icon.get()) icon->SetActive(shown);
}

bool WifiOkIconScript::ShownAtStart() const {
  return _connectionStateMessageBus && _connectionStateMessageBus->IsConnectionUp();
}

bool NoWifiIconScript::ShownAtStart() const {
  return !_connectionStateMessageBus || !_connectionStateMessageBus->IsConnectionUp();
}

}  // namespace app
