#pragma once
// The in-experience controls: the exit and restart buttons (they only raise a request on the
// control bus), the menu button that opens them, and the restart bubble on the floor, which
// restarts on a second press within 3 s. The pointers (mouse, touch, gaze, controllers) reach
// them as interactables: hover entered, select entered, hover exited. Main thread only.
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "devices/IInteractable.h"

namespace engine {
class BoxCollider;
class Image;
class SceneObject;
}  // namespace engine

namespace player {

class ExperienceControlMessageBus;
class ExperienceScript;

class ControlButton : public engine::Component, public devices::IInteractable {
 public:
  bool IsHovered = false;
  std::shared_ptr<ExperienceControlMessageBus> _experienceControlMessageBus;
  void OnHoverEntered() override { IsHovered = true; }
  void OnHoverExited() override { IsHovered = false; }
  void OnSelectEntered() override = 0;
  void Show();
  void Hide();
};

class ExitButtonScript : public ControlButton {
 public:
  void OnSelectEntered() override;
};

class RestartButtonScript : public ControlButton {
 public:
  void OnSelectEntered() override;
};

// The restart bubble: the bubble under it calls Trigger when it is selected.
class MenuButtonScript : public engine::Component {
 public:
  enum class actionTypeEnum { Restart = 0 };
  actionTypeEnum type = actionTypeEnum::Restart;
  bool ActionRequested = false;
  float YouSureTimer = 0;
  engine::Handle<engine::SceneObject> Logo, Text;
  // The player to restart; the one in use (Config) when none is set.
  engine::Handle<ExperienceScript> Player;

  void Start() override;
  void Update() override;
  void Trigger();

 private:
  void Idle();
  ExperienceScript* player() const;
};

class OpenMenuButtonScript : public engine::Component, public devices::IInteractable {
 public:
  static constexpr float opacityOffHover = 0.6f;
  static constexpr float opacityOnHover = 1.0f;
  static constexpr float timingForClosingMenuInSeconds = 2.0f;
  bool IsHovered = false;
  float remainingSecondsBeforeClosingMenu = 0;
  engine::Handle<engine::Image> _image;
  engine::Handle<engine::BoxCollider> _collider;
  engine::Handle<RestartButtonScript> _restartButton;
  engine::Handle<ExitButtonScript> _exitButton;
  // The gaze/controller mode switch.
  engine::Handle<ControlButton> _activateGazeButton;

  bool isMenuOpen() const { return _isMenuOpen; }
  void OnHoverEntered() override;
  void OnSelectEntered() override;
  void OnHoverExited() override;
  void OpenMenu();
  void CloseMenu();
  void OnSwitchInteractionMode() { CloseMenu(); }
  bool ShouldBeKeptOpen() const;
  void SetButtonOpacity(float opacity);
  void ExpandCollider();
  void ShrinkCollider();
  void Update() override;
  void OnDisable() override { CloseMenu(); }

 private:
  bool _isMenuOpen = false;
};

}  // namespace player
