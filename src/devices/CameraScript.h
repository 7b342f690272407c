#pragma once
// The camera-rig behaviour on the centre camera. At its start it makes the object that follows
// the user's head (CameraChildren, from the template "Gui/Prefabs/CameraChildren"), where the
// in-experience pop-up and the recording timer go.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"

namespace devices {

class CameraScript : public engine::Component {
 public:
  static constexpr const char* CameraChildrenTemplate = "Gui/Prefabs/CameraChildren";

  engine::Handle<engine::SceneObject> CameraChildren;
  // The rig that look rotations turn (the camera's parent unless the scene sets one), and the
  // "Camera Container" around it. The container is made at start on every device, so phone VR
  // entry and exit always have it.
  engine::Handle<engine::SceneObject> CameraRig;
  engine::Handle<engine::SceneObject> cameraContainer;
  float horizontalSpeed = 3;
  float verticalSpeed = 3;
  // Accumulated touch-drag yaw in degrees.
  float yRotation = 0;
  engine::Vector3 initialContainerRotation{0, 90, 0};
  // The view never tips past looking straight up or down.
  static constexpr float MaxPitch = 89;
  // The object under the gaze, touch or mouse pointer.
  engine::Handle<engine::SceneObject> CurrentHit;

  void Awake() override;
  // Mouse-drag look on desktops, touch-drag look on touch screens, inside an experience.
  void Update() override;
  // One frame of look control (Update runs it inside an experience).
  void UpdateLook();
  // The mouse ray of desktops: hover, press-click and release on the 3D object under the mouse.
  void UpdateMouseRay();
  engine::Handle<engine::SceneObject> CurrentMouseHit;
  // The touch ray: a finger landing on an object enters it, lifting on the same object clicks it.
  void UpdateTouchRay();
  engine::Handle<engine::SceneObject> CurrentTouchHit;
  // Hover and click handling of a hit object (the gaze handler's callbacks too).
  static void EnterOnObject(engine::SceneObject* object);
  static void LeaveObject(engine::SceneObject* object);
  void ClickOnObject(engine::SceneObject* object, bool mouseClick, bool clickUp);
  // Yaw about the world vertical through the camera, then pitch about the rig's own x axis; the
  // pitch stays within +-MaxPitch.
  void RotateBy(float yaw, float pitch);
  float pitch() const { return pitch_; }
  void ResetCameraContainer();
  // The view yaw in degrees.
  float CamRotation() const;
  void SetCursorColor(const engine::Color& color);
  void InitCursorColor();
  void EnterMobileVR();
  void ExitMobileVR();

 private:
  void MakeContainer();
  engine::Color cursorColor_;
  float pitch_ = 0;
  bool moving_ = false;
};

}  // namespace devices
