#pragma once
// The two menu widgets that switch gaze mode: the enable/disable button pair and the settings
// switch (on while gaze mode is off). Without a controller gaze mode cannot be left, so both go
// non-interactive while none is connected.
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace engine {
class Button;
}

namespace devices {

class GazeStatusHandler;

class GazeButtonScript : public engine::Component {
 public:
  engine::Handle<engine::Button> EnableGazeButton;
  engine::Handle<engine::Button> DisableGazeButton;
  std::shared_ptr<GazeStatusHandler> _gazeStatusHandler;

  void SwitchGazeParam();
  void OnEnable() override;
  void OnDisable() override;

 private:
  GazeStatusHandler* Status() const;
  void ShowForGaze(bool gazeOn);
  void SetInteractable(bool on);
  engine::ScopedSubscription subs_[4];
};

// The switch a menu item drives: its shown state and whether it takes input.
class ISwitchControl {
 public:
  virtual ~ISwitchControl() = default;
  virtual void SetState(bool on) = 0;
  virtual void SetInteractable(bool on) = 0;
};

class GazeActivationMenuItemScript : public engine::Component {
 public:
  std::shared_ptr<GazeStatusHandler> _gazeStatusHandler;
  ISwitchControl* _switchScript = nullptr;  // a component of the menu item, living with it

  // Bound to the switch's value change: on means gaze off.
  void SetGazeStatus(bool isActivated);
  void Start() override;
  void OnDestroy() override;

 private:
  GazeStatusHandler* Status() const;
  engine::ScopedSubscription subs_[4];
};

}  // namespace devices
