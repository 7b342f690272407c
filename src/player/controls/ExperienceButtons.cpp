/*
 * Runs the controls shown inside an experience: a menu that folds itself away, buttons that pass
 * requests on, and a restart bubble that asks twice. Selecting the menu button shows or hides the
 * other buttons, and while the menu is open its Update refills or runs down a countdown that ends
 * in CloseMenu. The exit and restart buttons raise no request without a control bus. The bubble
 * works apart from the menu: Trigger arms it or restarts the player directly, and its Update
 * disarms it through Idle.
 */
#include "player/controls/ExperienceButtons.h"

#include "common/Config.h"
#include "devices/DeviceSettings.h"
#include "devices/GazeHelper.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/ui/Image.h"
#include "player/ExperienceControlMessageBus.h"
#include "player/ExperienceScript.h"

namespace player {

void ControlButton::Show() { sceneObject()->SetActive(true); }
void ControlButton::Hide() { sceneObject()->SetActive(false); }

void ExitButtonScript::OnSelectEntered() {
  if (_experienceControlMessageBus) _experienceControlMessageBus->ExitExperience();
}

void RestartButtonScript::OnSelectEntered() {
  // The restarted experience starts with its menu closed.
  if (auto* menu = sceneObject()->GetComponentInParent<OpenMenuButtonScript>()) menu->CloseMenu();
  if (_experienceControlMessageBus) _experienceControlMessageBus->RestartExperience();
}

ExperienceScript* MenuButtonScript::player() const {
  if (Player) return Player.get();
  return app::Config::experienceScript.get();
}

void MenuButtonScript::Start() {
  if (Text) Text->SetActive(false);
}

void MenuButtonScript::Idle() {
  YouSureTimer = 0;
  ActionRequested = false;
  if (Logo) Logo->SetActive(true);
  if (Text) Text->SetActive(false);
}

void MenuButtonScript::Update() {
  if (!ActionRequested) return;
  YouSureTimer += engine::Time::deltaTime();
  if (YouSureTimer > 3.0f) Idle();
}

// The first press arms the bubble and swaps logo for text; a second one while armed restarts.
// Update's sum must pass 3 s to disarm it, so a press at 2.9 s still restarts, while one at 3.1 s
// arms it anew.
void MenuButtonScript::Trigger() {
  ExperienceScript* p = player();
  if (ActionRequested) {
    if (p) p->Playback().RestartClick();
    if (type == actionTypeEnum::Restart && p) p->Restart();
    Idle();
    return;
  }
  if (p) p->Playback().TryRestartClick();
  ActionRequested = true;
  if (Logo) Logo->SetActive(false);
  if (Text) Text->SetActive(true);
}

void OpenMenuButtonScript::OnSelectEntered() {
  if (_isMenuOpen) CloseMenu();
  else OpenMenu();
}

void OpenMenuButtonScript::OpenMenu() {
  if (_restartButton) _restartButton->Show();
  if (_exitButton) _exitButton->Show();
  if (_activateGazeButton && devices::GazeHelper::IsGazeModeAvailable()) _activateGazeButton->Show();
  ExpandCollider();
  SetButtonOpacity(opacityOnHover);
  _isMenuOpen = true;
}

void OpenMenuButtonScript::CloseMenu() {
  if (_restartButton) _restartButton->Hide();
  if (_exitButton) _exitButton->Hide();
  if (_activateGazeButton) _activateGazeButton->Hide();
  ShrinkCollider();
  SetButtonOpacity(opacityOffHover);
  _isMenuOpen = false;
}

void OpenMenuButtonScript::OnHoverEntered() {
  if (!_isMenuOpen) SetButtonOpacity(opacityOnHover);
  IsHovered = true;
}

void OpenMenuButtonScript::OnHoverExited() {
  // An open menu stays at full opacity whatever the pointer does; CloseMenu dims it.
  if (!_isMenuOpen) SetButtonOpacity(opacityOffHover);
  IsHovered = false;
}

void OpenMenuButtonScript::Update() {
  if (!_isMenuOpen) return;
  // A frame that keeps the menu open refills the 2 s, so they count from the last such frame: with
  // frames of 0.5 s, the fourth one after it reaches 0 and closes the menu.
  if (ShouldBeKeptOpen()) {
    remainingSecondsBeforeClosingMenu = timingForClosingMenuInSeconds;
    return;
  }
  remainingSecondsBeforeClosingMenu -= engine::Time::deltaTime();
  if (remainingSecondsBeforeClosingMenu <= 0) CloseMenu();
}

bool OpenMenuButtonScript::ShouldBeKeptOpen() const {
  if (devices::DeviceSettings::Current().SupportAdvancedGazeInteraction())
    return IsHovered || (_exitButton && _exitButton->IsHovered) || (_restartButton && _restartButton->IsHovered) ||
           (_activateGazeButton && _activateGazeButton->IsHovered);
  auto* cam = engine::Camera::main();
  if (!cam) return false;
  engine::Vector3 v = cam->WorldToViewportPoint(transform().position());
  // A point behind the camera can also project into the 0..1 range, so the depth must be positive
  // too.
  return v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1 && v.z > 0;
}

void OpenMenuButtonScript::SetButtonOpacity(float opacity) {
  if (!_image) return;
  engine::Color c = _image->color();
  c.a = opacity;
  _image->set_color(c);
}

void OpenMenuButtonScript::ExpandCollider() {
  if (!_collider) return;
  // Spans y from 0.5 - 0.575 = -0.075 to 1.075: the bottom edge stays where the closed box has it
  // and the area grows upwards.
  _collider->size = {1.5f, 1.15f, 0};
  _collider->center = {0, 0.5f, 0};
}

void OpenMenuButtonScript::ShrinkCollider() {
  if (!_collider) return;
  _collider->size = {0.15f, 0.15f, 0};
  _collider->center = {0, 0, 0};
}

}  // namespace player
