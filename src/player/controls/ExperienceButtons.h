#pragma once
// The in-experience controls: the exit and restart buttons (they only raise a request on the
// control bus), the menu button that opens them, and the restart bubble on the floor, which
// restarts on a second press within 3 s. Pointer hover and click stand for the interactable's
// hover and select events. Main thread only.
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/EventInterfaces.h"

namespace engine {
class BoxCollider;
class Image;
class SceneObject;
}  // namespace engine

namespace player {

class ExperienceControlMessageBus;
class ExperienceScript;

class ControlButton : public engine::Component,
                      public engine::IPointerEnterHandler,
                      public engine::IPointerExitHandler,
                      public engine::IPointerClickHandler {
 public:
  bool IsHovered = false;
  std::shared_ptr<ExperienceControlMessageBus> _experienceControlMessageBus;
  virtual void OnHoverEntered() { IsHovered = true; }
  virtual void OnHoverExited() { IsHovered = false; }
  virtual void OnSelectEntered() = 0;
  void Show();
  void Hide();
  void OnPointerEnter(engine::PointerEventData&) override { OnHoverEntered(); }
  void OnPointerExit(engine::PointerEventData&) override { OnHoverExited(); }
  void OnPointerClick(engine::PointerEventData&) override { OnSelectEntered(); }
};

class ExitButtonScript : public ControlButton {
 public:
  void OnSelectEntered() override;
};

class RestartButtonScript : public ControlButton {
 public:
  void OnSelectEntered() override;
};

// The restart bubble.
class MenuButtonScript : public engine::Component, public engine::IPointerClickHandler {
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
  void OnPointerClick(engine::PointerEventData&) override { Trigger(); }

 private:
  void Idle();
  ExperienceScript* player() const;
};

class OpenMenuButtonScript : public engine::Component,
                             public engine::IPointerEnterHandler,
                             public engine::IPointerExitHandler,
                             public engine::IPointerClickHandler {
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
  // The gaze/controller mode switch (its own component comes with the mode switch).
  engine::Handle<ControlButton> _activateGazeButton;

  bool isMenuOpen() const { return _isMenuOpen; }
  virtual void OnHoverEntered();
  virtual void OnSelectEntered();
  virtual void OnHoverExited();
  void OpenMenu();
  void CloseMenu();
  void OnSwitchInteractionMode() { CloseMenu(); }
  bool ShouldBeKeptOpen() const;
  void SetButtonOpacity(float opacity);
  void ExpandCollider();
  void ShrinkCollider();
  void Update() override;
  void OnDisable() override { CloseMenu(); }
  void OnPointerEnter(engine::PointerEventData&) override { OnHoverEntered(); }
  void OnPointerExit(engine::PointerEventData&) override { OnHoverExited(); }
  void OnPointerClick(engine::PointerEventData&) override { OnSelectEntered(); }

 private:
  bool _isMenuOpen = false;
};

}  // namespace player
