#pragma once
// Controls of a device without controllers (desktops without VR, the default): no pointer input;
// back is the Escape key.
#include "devices/IControls.h"

namespace devices {

class BaseControls : public IControls {
 public:
  bool GetInputUp(VRControllerTypeEnum, bool) override { return false; }
  bool GetInputDown(VRControllerTypeEnum, bool) override { return false; }
  bool GetTouchpadDown(VRControllerTypeEnum, bool) override { return false; }
  bool GetTouchpadUp(VRControllerTypeEnum, bool) override { return false; }
  engine::Vector2 GetTouchpadPosition(VRControllerTypeEnum, bool) override { return {0, 0}; }
  bool GetHandGripDown(VRControllerTypeEnum, bool) override { return false; }
  bool GetHandGripUp(VRControllerTypeEnum, bool) override { return false; }
  void ActivateHandTracking() override {}
  void DeactivateHandTracking() override {}
  bool GetBackButtonDown(bool checkHandsFreeSettings) override;
  BackPressConfidence GetBackButtonConfidence() override { return BackPressConfidence::Low; }
  bool IsAnyControllerConnected() override { return false; }
  bool IsAnyButtonClicked(VRControllerTypeEnum) override { return GetBackButtonDown(false); }
};

// Controls of phones: the system back key, or the on-screen back button's flag (read once).
class MobileControls : public BaseControls {
 public:
  bool IsBackButtonPressed = false;
  bool GetBackButtonDown(bool checkHandsFreeSettings) override;
  bool IsAnyButtonClicked(VRControllerTypeEnum) override { return GetBackButtonDown(false); }
};

}  // namespace devices
