#pragma once
// Vive Wave controllers over the XR layer; both hands are asked, the pointer type is ignored.
#include "devices/IControls.h"

namespace devices {

class WaveControls : public IControls {
 public:
  bool GetInputUp(VRControllerTypeEnum, bool checkHandsFreeSettings) override;
  bool GetInputDown(VRControllerTypeEnum, bool checkHandsFreeSettings) override;
  bool GetTouchpadDown(VRControllerTypeEnum, bool checkHandsFreeSettings) override;
  bool GetTouchpadUp(VRControllerTypeEnum, bool checkHandsFreeSettings) override;
  // The right controller's touchpad only.
  engine::Vector2 GetTouchpadPosition(VRControllerTypeEnum, bool checkHandsFreeSettings) override;
  bool GetHandGripDown(VRControllerTypeEnum, bool) override { return false; }
  bool GetHandGripUp(VRControllerTypeEnum, bool) override { return false; }
  void ActivateHandTracking() override {}
  void DeactivateHandTracking() override {}
  // Menu on either controller or on the headset itself, else Escape.
  bool GetBackButtonDown(bool checkHandsFreeSettings) override;
  BackPressConfidence GetBackButtonConfidence() override { return BackPressConfidence::Low; }
  // Also keeps the gaze state's controller flag current.
  bool IsAnyControllerConnected() override;
  bool IsAnyButtonClicked(VRControllerTypeEnum type) override;
};

}  // namespace devices
