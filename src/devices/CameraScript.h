#pragma once
// The camera-rig behaviour on the centre camera. Off a headset it does the looking around
// (gyroscope look with touch-drag yaw on phones, touch-drag look on touch screens, mouse-drag look
// on desktops) and phone VR in and out; everywhere it runs the pointing that needs no controller:
// the gaze ray (3D inside an experience, UI in the menus), the touch ray and the mouse ray, whose
// hits hover, click and release the experience's objects. At its start it makes the object that
// rides on the camera (CameraChildren, from the template "Gui/Prefabs/CameraChildren", with the
// gaze pointer "PermanentPointer"), where the in-experience pop-ups and timers go.
#include <functional>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"

namespace engine {
class EventSystem;
}

namespace devices {

class GraphicGazeInteractionHandler;
class PhysicsGazeInteractionHandler;
class WaveInputModuleManager;

class CameraScript : public engine::Component {
 public:
  static constexpr const char* CameraChildrenTemplate = "Gui/Prefabs/CameraChildren";

  engine::Handle<engine::SceneObject> CameraChildren;
  // The rig that look rotations turn (the camera's parent unless the scene sets one), and the
  // "Camera Container" around it. The container is made at start on every device, so phone VR
  // entry and exit always have it.
  engine::Handle<engine::SceneObject> CameraRig;
  engine::Handle<engine::SceneObject> cameraContainer;
  // The scene's event system for the menus' gaze (the current one when unset).
  engine::Handle<engine::EventSystem> EventSystem;
  bool IsOVRCamera = false;
  WaveInputModuleManager* _waveInputModuleManager = nullptr;
  float horizontalSpeed = 3;
  float verticalSpeed = 3;
  // Accumulated touch-drag yaw in degrees.
  float yRotation = 0;
  engine::Vector3 initialContainerRotation{0, 90, 0};
  // The view never tips past looking straight up or down.
  static constexpr float MaxPitch = 89;
  // How far the mouse may move between press and release for a click.
  static constexpr float ClickSlopPixels = 6;
  // The object of the last click.
  engine::Handle<engine::SceneObject> CurrentHit;
  engine::Handle<engine::SceneObject> CurrentMouseHit;
  engine::Handle<engine::SceneObject> CurrentTouchHit;
  // Where the view direction is sampled, one frame in six inside an experience (the current
  // world's heat map sets it).

  // Gyroscope look: the per-frame slerp factor, the yaw offsets kept by calibration.
  float _smoothing = 0.2f;
  float _initialYAngle = 0;
  float _appliedGyroYAngle = 0;
  float _calibrationYAngle = 0;
  engine::Handle<engine::SceneObject> _rawGyroRotation;
  bool gyroscopeStarted() const { return gyroStarted_; }

  void Awake() override;
  void Start() override;
  // Pointer visibility, then inside an experience: gaze, touch and mouse rays, look control and
  // the heat-map sample; outside, the menus' gaze when gaze mode is on.
  void Update() override;
  // One frame of look control and the touch and mouse rays (Update runs it inside an experience).
  void UpdateLook();
  // The mouse ray of desktops: hover, press-click and release on the 3D object under the mouse.
  void UpdateMouseRay();
  // The touch ray: a finger landing on an object enters it, lifting on the same object clicks it.
  void UpdateTouchRay();
  // Hover and click handling of a hit object (the 3D gaze handler's callbacks too).
  static void EnterOnObject(engine::SceneObject* object);
  static void LeaveObject(engine::SceneObject* object);
  void ClickOnObject(engine::SceneObject* object, bool mouseClick, bool clickUp);
  // The click of a bubble or a button: its pointer click, then its select.
  static void SelectObject(engine::SceneObject* object);
  // Yaw about the world vertical through the camera, then pitch about the rig's own x axis; the
  // pitch stays within +-MaxPitch.
  void RotateBy(float yaw, float pitch);
  float pitch() const { return pitch_; }
  void ResetCameraContainer();
  // The view yaw in degrees.
  float CamRotation() const;
  engine::SceneObject* PermanentPointer() const;
  // The current gaze handler's pointer colour (the 3D one inside an experience).
  void SetCursorColor(const engine::Color& color);
  void InitCursorColor();
  void EnterMobileVR();
  void ExitMobileVR();

  PhysicsGazeInteractionHandler* physicsGaze() const { return physicsGaze_.get(); }
  GraphicGazeInteractionHandler* graphicGaze() const { return graphicGaze_.get(); }

  CameraScript();
  ~CameraScript() override;

 private:
  void MakeContainer();
  engine::Routine GyroscopeStartUp();
  void ApplyGyroscope();
  std::unique_ptr<PhysicsGazeInteractionHandler> physicsGaze_;
  std::unique_ptr<GraphicGazeInteractionHandler> graphicGaze_;
  float pitch_ = 0;
  bool moving_ = false;
  engine::Handle<engine::SceneObject> pressedObject_;  // where the mouse button went down
  engine::Vector3 pressedAt_{0, 0, 0};
  bool gyroStarted_ = false;
};

// Keeps its object where it was in the world while the headset moves the camera: each frame its
// local position is its first one minus the camera's local position.
class DisablePositionalTracking : public engine::Component {
 public:
  engine::Handle<engine::SceneObject> cameraObject;
  engine::Vector3 initialPosition{0, 0, 0};
  void Start() override;
  void Update() override;
};

}  // namespace devices
