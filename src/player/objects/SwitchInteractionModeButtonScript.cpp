/*
 * Keeps the mode button, its icon and its label in step with one gaze status. A press asks the
 * status to switch and then tells the menu; the icon and label are not touched by the button but
 * redraw when the status raises its enable or disable event. Controller loss and return reach all
 * three components through the same status, which is their only link.
 */
#include "player/objects/SwitchInteractionModeButtonScript.h"

#include "common/Strings.h"
#include "devices/ColorHelper.h"
#include "devices/GazeHelper.h"
#include "devices/GazeStatusHandler.h"
#include "engine/physics/Collider.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace player {

// Looked up again on each call when no handler is set, and the result can be null, so callers test
// it.
devices::GazeStatusHandler* GazeStatusUser::gaze() const {
  return _gazeStatusHandler ? _gazeStatusHandler : devices::GazeHelper::Status();
}

// --- Button ---

void SwitchInteractionModeButtonScript::OnSelectEntered() {
  // The switch is requested before the menu is told, so the menu's handler runs after the gaze
  // status has been asked to change.
  if (auto* g = gaze()) g->SwitchGazeSettings();
  IsHovered = false;
  if (auto* menu = _openMenuButtonScript.get()) menu->OnSwitchInteractionMode();
}

// Only the collider is turned off. Disabling the component instead would run OnDisable and drop
// the subscription that has to hear the controller return.
void SwitchInteractionModeButtonScript::OnControllerDisconnected() {
  if (auto* c = _buttonCollider.get()) c->set_enabled(false);
}
void SwitchInteractionModeButtonScript::OnControllerReconnected() {
  if (auto* c = _buttonCollider.get()) c->set_enabled(true);
}

void SwitchInteractionModeButtonScript::OnEnable() {
  auto* g = gaze();
  if (!g) return;
  // The callbacks capture this, so they must not outlive the enabled state; OnDisable ends them.
  disconnect_ = g->DisconnectControllerAction.Subscribe([this] { OnControllerDisconnected(); });
  reconnect_ = g->ReconnectControllerAction.Subscribe([this] { OnControllerReconnected(); });
}
void SwitchInteractionModeButtonScript::OnDisable() {
  disconnect_.Unsubscribe();
  reconnect_.Unsubscribe();
}

// --- Icon ---

void SwitchInteractionModeIconScript::UpdateSprite() {
  auto* icon = _buttonIcon.get();
  auto* g = gaze();
  if (!icon || !g) return;
  // The sprite shows what a press will do, not the current mode: with gaze on it is the deactivate
  // sprite.
  icon->set_sprite(g->IsGazeEnabled() ? _deactivateGazeSprite : _activateGazeSprite);
}
void SwitchInteractionModeIconScript::OnControllerDisconnected() {
  if (auto* icon = _buttonIcon.get())
    icon->set_color(ColorHelper::SetOpacity(icon->color(), SwitchInteractionModeButtonScript::DimmedOpacity));
}
void SwitchInteractionModeIconScript::OnControllerReconnected() {
  if (auto* icon = _buttonIcon.get()) icon->set_color(ColorHelper::SetOpacity(icon->color(), 1));
}

void SwitchInteractionModeIconScript::OnEnable() {
  // Refreshed before subscribing, because mode changes made while the icon was disabled were not
  // heard.
  UpdateSprite();
  auto* g = gaze();
  if (!g) return;
  enable_ = g->EnableGazeAction.Subscribe([this] { UpdateSprite(); });
  disable_ = g->DisableGazeAction.Subscribe([this] { UpdateSprite(); });
  disconnect_ = g->DisconnectControllerAction.Subscribe([this] { OnControllerDisconnected(); });
  reconnect_ = g->ReconnectControllerAction.Subscribe([this] { OnControllerReconnected(); });
}
void SwitchInteractionModeIconScript::OnDisable() {
  enable_.Unsubscribe();
  disable_.Unsubscribe();
  disconnect_.Unsubscribe();
  reconnect_.Unsubscribe();
}

// --- Label ---

void SwitchInteractionModeTextScript::UpdateText() {
  auto* label = _buttonText.get();
  auto* g = gaze();
  if (!label || !g) return;
  // Like the icon, the label names the mode a press leads to: with gaze on it offers controller
  // mode.
  label->set_text(g->IsGazeEnabled() ? app::Strings::EnableControllerMode.ToString()
                                     : app::Strings::EnableGazeMode.ToString());
}
void SwitchInteractionModeTextScript::OnControllerDisconnected() {
  if (auto* label = _buttonText.get())
    label->set_color(ColorHelper::SetOpacity(label->color(), SwitchInteractionModeButtonScript::DimmedOpacity));
}
void SwitchInteractionModeTextScript::OnControllerReconnected() {
  if (auto* label = _buttonText.get()) label->set_color(ColorHelper::SetOpacity(label->color(), 1));
}

void SwitchInteractionModeTextScript::OnEnable() {
  UpdateText();
  auto* g = gaze();
  if (!g) return;
  // Both events run the same update, which reads the mode from the status instead of deducing it
  // from the event.
  enable_ = g->EnableGazeAction.Subscribe([this] { UpdateText(); });
  disable_ = g->DisableGazeAction.Subscribe([this] { UpdateText(); });
  disconnect_ = g->DisconnectControllerAction.Subscribe([this] { OnControllerDisconnected(); });
  reconnect_ = g->ReconnectControllerAction.Subscribe([this] { OnControllerReconnected(); });
}
void SwitchInteractionModeTextScript::OnDisable() {
  enable_.Unsubscribe();
  disable_.Unsubscribe();
  disconnect_.Unsubscribe();
  reconnect_.Unsubscribe();
}

}  // namespace player
