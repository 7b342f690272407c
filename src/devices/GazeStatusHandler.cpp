/*
 * Keeps two flags, gaze on and controller connected, and tells listeners when they change. Each
 * flag is written before its event is invoked, so a listener that reads the status sees the new
 * value. Calls that would not change a flag return early, which lets callers report the same state
 * repeatedly.
 */
#include "devices/GazeStatusHandler.h"

#include "devices/GazeHelper.h"
#include "telemetry/InsightsManager.h"

namespace devices {

void GazeStatusHandler::EnableGaze() {
  if (isGazeEnabled_ || !GazeHelper::IsGazeModeAvailable()) return;
  telemetry::InsightsManager::UIEvent(telemetry::InsightsManager::UIEventType::EnableGazeMode);
  isGazeEnabled_ = true;
  EnableGazeAction.Invoke();
}

void GazeStatusHandler::DisableGaze() {
  if (!isGazeEnabled_) return;
  telemetry::InsightsManager::UIEvent(telemetry::InsightsManager::UIEventType::DisableGazeMode);
  isGazeEnabled_ = false;
  DisableGazeAction.Invoke();
}

void GazeStatusHandler::SwitchGazeSettings() {
  if (!GazeHelper::IsGazeModeAvailable()) return;
  isGazeEnabled_ = !isGazeEnabled_;
  if (isGazeEnabled_) EnableGazeAction.Invoke();
  else DisableGazeAction.Invoke();
}

void GazeStatusHandler::HandleControllerConnection(bool isAnyControllerConnected) {
  if (isAnyControllerConnected) {
    if (!isAnyControllerConnected_) {
      isAnyControllerConnected_ = true;
      ReconnectControllerAction.Invoke();
    }
  } else if (isAnyControllerConnected_) {
    DisconnectController();
  }
}

void GazeStatusHandler::DisconnectController() {
  if (!GazeHelper::IsGazeModeAvailable() || !isAnyControllerConnected_) return;
  // Gaze comes on before the disconnect is announced: with gaze off, listeners get the enable
  // event first and the disconnect event second. ReconnectController does not undo this, so gaze
  // stays on.
  if (!isGazeEnabled_) EnableGaze();
  isAnyControllerConnected_ = false;
  DisconnectControllerAction.Invoke();
}

void GazeStatusHandler::ReconnectController() {
  if (isAnyControllerConnected_) return;
  isAnyControllerConnected_ = true;
  ReconnectControllerAction.Invoke();
}

// Announces the present state again without changing it.
void GazeStatusHandler::ExecuteGazeAction() {
  if (isGazeEnabled_) EnableGazeAction.Invoke();
  else DisableGazeAction.Invoke();
}

void GazeStatusHandler::ExecuteControllerAction() {
  if (isAnyControllerConnected_) ReconnectControllerAction.Invoke();
  else DisconnectControllerAction.Invoke();
}

}  // namespace devices
