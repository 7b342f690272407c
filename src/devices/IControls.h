#pragma once
// The controller-input questions of one device. Every query that takes checkHandsFreeSettings
// answers false (or (0, 0)) while gaze mode switches controller input off and the check is asked.
#include "devices/BackPressConfidence.h"
#include "devices/VRControllerTypeEnum.h"
#include "engine/math/Vector2.h"

namespace devices {

class IControls {
 public:
  virtual ~IControls() = default;
  virtual bool GetInputUp(VRControllerTypeEnum type, bool checkHandsFreeSettings) = 0;
  virtual bool GetInputDown(VRControllerTypeEnum type, bool checkHandsFreeSettings) = 0;
  virtual bool GetTouchpadDown(VRControllerTypeEnum type, bool checkHandsFreeSettings) = 0;
  virtual bool GetTouchpadUp(VRControllerTypeEnum type, bool checkHandsFreeSettings) = 0;
  virtual engine::Vector2 GetTouchpadPosition(VRControllerTypeEnum type, bool checkHandsFreeSettings) = 0;
  virtual bool GetHandGripDown(VRControllerTypeEnum type, bool checkHandsFreeSettings) = 0;
  virtual bool GetHandGripUp(VRControllerTypeEnum type, bool checkHandsFreeSettings) = 0;
  virtual void ActivateHandTracking() = 0;
  virtual void DeactivateHandTracking() = 0;
  // A back press happened this frame.
  virtual bool GetBackButtonDown(bool checkHandsFreeSettings) = 0;
  virtual BackPressConfidence GetBackButtonConfidence() = 0;
  virtual bool IsAnyControllerConnected() = 0;
  virtual bool IsAnyButtonClicked(VRControllerTypeEnum type) = 0;
};

}  // namespace devices
