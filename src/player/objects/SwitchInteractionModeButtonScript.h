#pragma once
// The in-experience menu's switch between gaze mode and controller mode, on headsets that offer
// gaze: the button itself, its icon and its label, all driven by the shared gaze status. Without
// a controller the button cannot be pressed and its icon and label are dimmed. Each component
// listens to the gaze status only while it is enabled, and removes exactly what it added.
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "player/controls/ExperienceButtons.h"

namespace engine {
class Collider;
class Image;
class Sprite;
class Text;
}  // namespace engine

namespace devices {
class GazeStatusHandler;
}

namespace player {

class OpenMenuButtonScript;

// The run's gaze status unless one is set.
class GazeStatusUser {
 public:
  devices::GazeStatusHandler* _gazeStatusHandler = nullptr;
  devices::GazeStatusHandler* gaze() const;
};

class SwitchInteractionModeButtonScript : public ControlButton, public GazeStatusUser {
 public:
  static constexpr float DimmedOpacity = 0.7f;
  engine::Handle<engine::Collider> _buttonCollider;
  engine::Handle<OpenMenuButtonScript> _openMenuButtonScript;

  void OnSelectEntered() override;
  void OnControllerDisconnected();
  void OnControllerReconnected();
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::ScopedSubscription disconnect_, reconnect_;
};

class SwitchInteractionModeIconScript : public engine::Component, public GazeStatusUser {
 public:
  std::shared_ptr<engine::Sprite> _activateGazeSprite, _deactivateGazeSprite;
  engine::Handle<engine::Image> _buttonIcon;

  void UpdateSprite();
  void OnControllerDisconnected();
  void OnControllerReconnected();
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::ScopedSubscription enable_, disable_, disconnect_, reconnect_;
};

class SwitchInteractionModeTextScript : public engine::Component, public GazeStatusUser {
 public:
  engine::Handle<engine::Text> _buttonText;

  void UpdateText();
  void OnControllerDisconnected();
  void OnControllerReconnected();
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::ScopedSubscription enable_, disable_, disconnect_, reconnect_;
};

}  // namespace player
