#pragma once
// The three network-state icons of the pages: a spinner while a check runs, then exactly one of
// the reachable and unreachable icons. A click on either icon begins a check. Each shows or
// hides its Icon object and follows the shared channel from its start to its destruction.
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace app {

class ConnectionStateMessageBus;

class NetworkIconScript : public engine::Component {
 public:
  std::shared_ptr<ConnectionStateMessageBus> _connectionStateMessageBus;
  // The visible icon.
  engine::Handle<engine::SceneObject> Icon;

  void Start() override;
  void OnDestroy() override;
  // Begins a check (not for the spinner).
  void OnClick();
  bool shown() const;

 protected:
  virtual bool ShownAtStart() const = 0;
  virtual bool ShownOnCheck() const { return false; }
  virtual bool ShownOnUp() const = 0;
  virtual bool ShownOnDown() const = 0;
  void Show(bool shown);

 private:
  engine::ScopedSubscription check_, up_, down_;
};

class WifiLoadingScript : public NetworkIconScript {
 protected:
  bool ShownAtStart() const override { return false; }
  bool ShownOnCheck() const override { return true; }
  bool ShownOnUp() const override { return false; }
  bool ShownOnDown() const override { return false; }
};

class WifiOkIconScript : public NetworkIconScript {
 protected:
  bool ShownAtStart() const override;
  bool ShownOnUp() const override { return true; }
  bool ShownOnDown() const override { return false; }
};

class NoWifiIconScript : public NetworkIconScript {
 protected:
  bool ShownAtStart() const override;
  bool ShownOnUp() const override { return false; }
  bool ShownOnDown() const override { return true; }
};

}  // namespace app
