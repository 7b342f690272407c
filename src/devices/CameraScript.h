#pragma once
// The camera-rig behaviour on the centre camera. At its start it makes the object that follows
// the user's head (CameraChildren, from the template "Gui/Prefabs/CameraChildren"), where the
// in-experience pop-up and the recording timer go.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"

namespace devices {

class CameraScript : public engine::Component {
 public:
  static constexpr const char* CameraChildrenTemplate = "Gui/Prefabs/CameraChildren";

  engine::Handle<engine::SceneObject> CameraChildren;
  // The object under the gaze, touch or mouse pointer.
  engine::Handle<engine::SceneObject> CurrentHit;

  void Awake() override;
  // The view yaw in degrees.
  float CamRotation() const;
  void SetCursorColor(const engine::Color& color);
  void InitCursorColor();
  void EnterMobileVR();
  void ExitMobileVR();

 private:
  engine::Color cursorColor_;
};

}  // namespace devices
