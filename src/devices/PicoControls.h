#pragma once
// Pico controllers 0 (left) and 1 (right) over the XR layer; only the trigger asks the pointer type.
#include "devices/IControls.h"

namespace devices {

class PicoControls : public IControls {
 public:
  // The trigger of the pointer's own controller (left types: 0, right types: 1), else of either.
  bool GetInputUp(VRControllerTypeEnum type, bool checkHandsFreeSettings) override;
  bool GetInputDown(VRControllerTypeEnum type, bool checkHandsFreeSettings) override;
  // Edges of "a finger is on either touchpad", kept here: one down per touch, one up per lift.
  bool GetTouchpadDown(VRControllerTypeEnum, bool checkHandsFreeSettings) override;
  bool GetTouchpadUp(VRControllerTypeEnum, bool checkHandsFreeSettings) override;
  // Controller 0's touchpad while it is touched, else (0, 0).
  engine::Vector2 GetTouchpadPosition(VRControllerTypeEnum, bool checkHandsFreeSettings) override;
  // The grip queries are the touchpad click.
  bool GetHandGripDown(VRControllerTypeEnum, bool checkHandsFreeSettings) override;
  bool GetHandGripUp(VRControllerTypeEnum, bool checkHandsFreeSettings) override;
  void ActivateHandTracking() override {}
  void DeactivateHandTracking() override {}
  bool GetBackButtonDown(bool checkHandsFreeSettings) override;
  BackPressConfidence GetBackButtonConfidence() override { return BackPressConfidence::Low; }
  // Also keeps the gaze state's controller flag current.
  bool IsAnyControllerConnected() override;
  bool IsAnyButtonClicked(VRControllerTypeEnum type) override;

  // The Pico SDK's touchpad coordinates (each 0..255, axes exchanged) as an axis in -1..1.
  static engine::Vector2 SdkTouchToAxis(float p, float q);

 private:
  bool isTouchingTouchPad_ = false;
};

}  // namespace devices
