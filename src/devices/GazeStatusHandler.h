#pragma once
// The shared gaze (hands-free) state of the run and its events. One instance, held by the main
// component and handed to every component that needs it. Main thread only.
#include "engine/core/Event.h"

namespace devices {

class GazeStatusHandler {
 public:
  bool IsGazeEnabled() const { return isGazeEnabled_; }
  void set_IsGazeEnabled(bool value) { isGazeEnabled_ = value; }

  engine::Event<> EnableGazeAction;
  engine::Event<> DisableGazeAction;
  engine::Event<> DisconnectControllerAction;
  engine::Event<> ReconnectControllerAction;

  // Gaze on when it is available and off (with its telemetry event); off when on.
  void EnableGaze();
  void DisableGaze();
  // Toggles gaze mode where it is available, without telemetry.
  void SwitchGazeSettings();
  void HandleControllerConnection(bool isAnyControllerConnected);
  // Losing the last controller turns gaze mode on by itself.
  void DisconnectController();
  void ReconnectController();
  bool IsAnyControllerConnected() const { return isAnyControllerConnected_; }
  void ExecuteGazeAction();
  void ExecuteControllerAction();

 private:
  bool isGazeEnabled_ = false;
  bool isAnyControllerConnected_ = true;
};

}  // namespace devices
