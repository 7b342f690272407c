#pragma once
// Oculus glue on the Oculus camera rig: the runtime's UI input module (which pointer is the menu
// cursor, where the UI ray starts), the choice of cursor and ray by handedness, and the switch
// between controller pointers, controller-driven hands and tracked hands (Go-Go or magnet) as
// hand tracking and hand mode change. Also the canvas and dropdown helpers that make the
// headset's ray hit the UI.
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace engine {
class Dropdown;
class GraphicRaycaster;
class Transform;
}  // namespace engine

namespace devices {

class GazeStatusHandler;
class OVRRaycaster;
class VRControllerScript;

// The Oculus runtime's UI input module: the cursor pointer (and the one of tracked hands), and
// the transform the UI ray leaves from. In the menus it feeds that ray to the event system as a
// pointer, pressed while the active controller's trigger is held, and tells the cursor where the
// ray met the UI.
class OVRInputModule : public engine::Component {
 public:
  static constexpr int PointerId = -10;
  engine::Handle<VRControllerScript> m_Cursor;
  engine::Handle<VRControllerScript> m_HandTrackingCursor;
  engine::Handle<engine::Transform> rayTransform;
  void Update() override;
  void OnDisable() override;
};

class OculusControllerHandler : public engine::Component {
 public:
  enum class Handedness { LeftHanded, RightHanded };

  engine::Handle<engine::SceneObject> HandLeft, HandRight;
  engine::Handle<engine::SceneObject> OculusQuestLeftController, OculusQuestRightController;
  engine::Handle<engine::SceneObject> OculusGoLeftController, OculusGoRightController;
  engine::Handle<engine::SceneObject> HandTrackingMagnetLeftModel, HandTrackingMagnetRightModel;
  engine::Handle<engine::SceneObject> HandTrackingGoGoLeftModel, HandTrackingGoGoRightModel;
  engine::Handle<engine::Transform> RightRayTransform, LeftRayTransform;
  engine::Handle<engine::SceneObject> OpenVRController;
  engine::Handle<engine::SceneObject> GUICanvas;
  engine::Handle<engine::SceneObject> EventSystem;
  bool handTrackingPreviouslyEnabled = false;
  bool gogoHandsActivated = false;
  Handedness handedness = Handedness::RightHanded;

  void Start() override;
  void Update() override;
  // Hand mode for a running experience (only with the HandMode setting on).
  void ActivateHandsIfNeeded();
  void DeactivateHandsIfNeeded();

  OVRInputModule* inputModule() const;
  static bool IsOculusGo();

 private:
  bool sawExperience_ = false;
  void Initialize();
  void CheckHandedness();
  void CheckHandTracking();
  VRControllerScript* Cursor(bool left) const;
  // The controller pointer of the running kit for a hand (none: the kit has none there).
  engine::SceneObject* ControllerPointer(bool left) const;
  void ShowControllers(bool on);
  static VRControllerScript* PointerBelow(engine::SceneObject* o);
};

// Makes a canvas answer the headset's ray: the ordinary ray caster off, and on the Oculus kit its
// Oculus ray caster on, blocked by 2D and 3D objects.
class EnableRightRaycasterScript : public engine::Component {
 public:
  engine::Handle<engine::GraphicRaycaster> _graphicRaycaster;
  engine::Handle<OVRRaycaster> _oVRRaycaster;
  void Awake() override;
};

// An opened dropdown list gets its own Oculus ray caster above the canvas behind it.
class VRDropdownSupport : public engine::Component {
 public:
  static constexpr int ListSortOrder = 20000;
  engine::Handle<engine::Dropdown> DropDown;
  void OnDropDownOpen();
};

// Places an object at an XR node's aiming pose each frame (in the space of its parent, the rig).
class TrackedNodeDriver : public engine::Component {
 public:
  int node = 2;  // engine::XRNode
  void Update() override;
};

// The camera rig follows the head: at the start of every frame (before anything casts a gaze ray
// or samples the view) the located head pose, in the space of the rig, goes on this object (the
// centre eye anchor). Without a tracked head it stands where it was set (the flat view's eye).
class HeadPoseDriver : public engine::Component {
 public:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  // One step of the driver (the frame-start hook calls it).
  void Follow();

 private:
  engine::Vector3 restPosition_;
  engine::Quaternion restRotation_ = engine::Quaternion::identity();
  bool following_ = false;
  uint64_t hook_ = 0;
};

namespace OculusRig {
// Gives the Oculus camera rig its hand anchors with the controller and hand pointers, the UI ray
// transforms and the controller handler. Only where the profile is in VR or may enter it (the
// desktop); elsewhere the rig stays as it is.
OculusControllerHandler* Build(engine::SceneObject* rig, engine::SceneObject* guiCanvas,
                               engine::SceneObject* eventSystem, std::shared_ptr<GazeStatusHandler> gaze);
}  // namespace OculusRig

}  // namespace devices
