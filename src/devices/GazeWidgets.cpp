/*
 * Keeps two menu widgets in step with the shared gaze status. User input goes from a widget to the
 * status, and the status's events come back to set what the widget shows and whether it takes
 * input, so a change made elsewhere shows up too. Both read the current state once before
 * subscribing, because the events report only what happens later.
 */
#include "devices/GazeWidgets.h"

#include "devices/GazeHelper.h"
#include "devices/GazeStatusHandler.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"

namespace devices {

// A status handed to this component wins over the run's shared one.
GazeStatusHandler* GazeButtonScript::Status() const {
  return _gazeStatusHandler ? _gazeStatusHandler.get() : GazeHelper::Status();
}

void GazeButtonScript::SwitchGazeParam() {
  if (auto* status = Status()) status->SwitchGazeSettings();
}

void GazeButtonScript::ShowForGaze(bool gazeOn) {
  // The pair shows the action on offer: with gaze on, only the disable button is visible.
  if (EnableGazeButton) EnableGazeButton->sceneObject()->SetActive(!gazeOn);
  if (DisableGazeButton) DisableGazeButton->sceneObject()->SetActive(gazeOn);
}

void GazeButtonScript::SetInteractable(bool on) {
  if (EnableGazeButton) EnableGazeButton->set_interactable(on);
  if (DisableGazeButton) DisableGazeButton->set_interactable(on);
}

void GazeButtonScript::OnEnable() {
  GazeStatusHandler* status = Status();
  if (!status || !GazeHelper::IsGazeModeAvailable()) {
    if (EnableGazeButton) EnableGazeButton->sceneObject()->SetActive(false);
    if (DisableGazeButton) DisableGazeButton->sceneObject()->SetActive(false);
  } else {
    ShowForGaze(status->IsGazeEnabled());
    SetInteractable(status->IsAnyControllerConnected());
  }
  if (!status) return;
  // The callbacks hold a handle instead of a bare this, so one that runs after the component is
  // gone does nothing.
  engine::Handle<GazeButtonScript> self(this);
  subs_[0] = status->DisableGazeAction.Subscribe([self] {
    if (self) self->ShowForGaze(false);
  });
  subs_[1] = status->EnableGazeAction.Subscribe([self] {
    if (self) self->ShowForGaze(true);
  });
  subs_[2] = status->DisconnectControllerAction.Subscribe([self] {
    if (self) self->SetInteractable(false);
  });
  subs_[3] = status->ReconnectControllerAction.Subscribe([self] {
    if (self) self->SetInteractable(true);
  });
}

void GazeButtonScript::OnDisable() {
  if (EnableGazeButton) EnableGazeButton->sceneObject()->SetActive(false);
  if (DisableGazeButton) DisableGazeButton->sceneObject()->SetActive(false);
  for (auto& s : subs_) s.Unsubscribe();
}

GazeStatusHandler* GazeActivationMenuItemScript::Status() const {
  return _gazeStatusHandler ? _gazeStatusHandler.get() : GazeHelper::Status();
}

void GazeActivationMenuItemScript::SetGazeStatus(bool isActivated) {
  GazeStatusHandler* status = Status();
  if (!status) return;
  // The switch is inverted, so turning it on disables gaze. If SetState reports a value change
  // back to here, the loop ends at once: the enable event sets the switch to off, and EnableGaze
  // then returns because gaze is already on.
  if (isActivated) status->DisableGaze();
  else status->EnableGaze();
}

void GazeActivationMenuItemScript::Start() {
  GazeStatusHandler* status = Status();
  if (!status || !GazeHelper::IsGazeModeAvailable()) {
    // Without a status or gaze support the whole menu item goes, and no subscription is made.
    engine::Destroy(sceneObject());
    return;
  }
  if (_switchScript) {
    _switchScript->SetState(!status->IsGazeEnabled());
    _switchScript->SetInteractable(status->IsAnyControllerConnected());
  }
  engine::Handle<GazeActivationMenuItemScript> self(this);
  // Wraps a switch action with its checks; self must be tested first, since _switchScript is read
  // through it.
  auto with = [self](auto fn) {
    return [self, fn] {
      if (self && self->_switchScript) fn(*self->_switchScript);
    };
  };
  subs_[0] = status->EnableGazeAction.Subscribe(with([](ISwitchControl& s) { s.SetState(false); }));
  subs_[1] = status->DisableGazeAction.Subscribe(with([](ISwitchControl& s) { s.SetState(true); }));
  subs_[2] = status->DisconnectControllerAction.Subscribe(with([](ISwitchControl& s) { s.SetInteractable(false); }));
  subs_[3] = status->ReconnectControllerAction.Subscribe(with([](ISwitchControl& s) { s.SetInteractable(true); }));
}

void GazeActivationMenuItemScript::OnDestroy() {
  for (auto& s : subs_) s.Unsubscribe();
}

}  // namespace devices
