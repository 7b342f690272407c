#pragma once
// Oculus controllers over the XR layer: the Go remote (one 3-degree remote with a touchpad and a
// back button) and the Quest touch controllers or tracked hands (also desktop VR on Windows).
#include "devices/IControls.h"

namespace devices {

class OculusGoControls : public IControls {
 public:
  bool GetInputUp(VRControllerTypeEnum type, bool checkHandsFreeSettings) override;
  bool GetInputDown(VRControllerTypeEnum type, bool checkHandsFreeSettings) override;
  // The remote reports no touchpad contact edges.
  bool GetTouchpadDown(VRControllerTypeEnum, bool) override { return false; }
  bool GetTouchpadUp(VRControllerTypeEnum, bool) override { return false; }
  engine::Vector2 GetTouchpadPosition(VRControllerTypeEnum type, bool checkHandsFreeSettings) override;
  bool GetHandGripDown(VRControllerTypeEnum, bool) override { return false; }
  bool GetHandGripUp(VRControllerTypeEnum, bool) override { return false; }
  void ActivateHandTracking() override {}
  void DeactivateHandTracking() override {}
  bool GetBackButtonDown(bool checkHandsFreeSettings) override;
  BackPressConfidence GetBackButtonConfidence() override { return BackPressConfidence::Low; }
  bool IsAnyControllerConnected() override;
  bool IsAnyButtonClicked(VRControllerTypeEnum type) override;
};

class OculusQuestControls : public IControls {
 public:
  bool GetInputUp(VRControllerTypeEnum type, bool checkHandsFreeSettings) override;
  bool GetInputDown(VRControllerTypeEnum type, bool checkHandsFreeSettings) override;
  bool GetTouchpadDown(VRControllerTypeEnum type, bool checkHandsFreeSettings) override;
  bool GetTouchpadUp(VRControllerTypeEnum type, bool checkHandsFreeSettings) override;
  engine::Vector2 GetTouchpadPosition(VRControllerTypeEnum type, bool checkHandsFreeSettings) override;
  bool GetHandGripDown(VRControllerTypeEnum type, bool checkHandsFreeSettings) override;
  bool GetHandGripUp(VRControllerTypeEnum type, bool checkHandsFreeSettings) override;
  // Hand mode of the Oculus rig's controller handler (the rig "OVRCameraRig").
  void ActivateHandTracking() override;
  void DeactivateHandTracking() override;
  // The system-menu gesture of a tracked hand, else Escape, else B on either controller.
  bool GetBackButtonDown(bool checkHandsFreeSettings) override;
  // High while the hand gesture is held: it means leaving.
  BackPressConfidence GetBackButtonConfidence() override;
  bool IsAnyControllerConnected() override;
  bool IsAnyButtonClicked(VRControllerTypeEnum type) override;

 private:
  static bool HandBackGesture();
};

}  // namespace devices
