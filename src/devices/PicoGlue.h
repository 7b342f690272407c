#pragma once
// Pico glue. The Pico runtime owns the rig, the controllers and the menu pointer; these components
// give its controllers the player's magnet pointer and hide them in gaze mode, make the menu
// pointer follow the head while no controller is connected, write the player's texts on the
// controller tooltips, and place the runtime's tracked objects. The runtime's controllers 0 and 1
// are the XR layer's left and right hand nodes.
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace engine {
class Material;
class Transform;
}  // namespace engine

namespace devices {

class GazeStatusHandler;

// Adds the magnet pointer to each connected Pico controller and shrinks it away in gaze mode.
class MorvelPicoControllerLoader : public engine::Component {
 public:
  engine::Handle<engine::SceneObject> Controller0, Controller1;
  std::shared_ptr<GazeStatusHandler> _gazeStatusHandler;
  void Update() override;
};

// The runtime's tooltip panel of a controller: one text per button.
class PicoControllerTips : public engine::Component {
 public:
  std::string VolumeUp, VolumeDown, App, Home, Touchpad, Trigger;
};

// A tracked object of the Pico rig: the head (with its eyes) or a controller.
class PicoDevice : public engine::Component {
 public:
  enum class DeviceType { HMD = 0, LeftController = 1, RightController = 2 };
  DeviceType deviceType = DeviceType::HMD;
  engine::Vector3 devicePos;
  engine::Quaternion deviceRot;
  void Awake() override;
  void Update() override;
};

// The Pico menu pointer: a head pointer while no controller is connected, else the main
// controller's ray, hovering and clicking the 3D objects of the layer "Water" and dragging them.
class PicoGuiHelper : public engine::Component {
 public:
  static constexpr const char* DragLayerName = "Water";
  engine::Handle<engine::SceneObject> HeadSetController;
  engine::Handle<engine::SceneObject> controller0, controller1;
  engine::Handle<engine::SceneObject> currentController;
  engine::Handle<engine::Transform> lastHit, currentHit;
  std::shared_ptr<engine::Material> normat, gazemat, clickmat;
  bool noClick = false;
  engine::Handle<engine::SceneObject> referenceObj;
  float rayDefaultLength = 4;
  bool isHasController = true;
  // The rig uses the length-adaptive ray.
  bool lengthAdaptiveRay = true;
  engine::Handle<engine::Transform> head;  // the rig's "Head"
  engine::Handle<engine::Transform> dragObj;
  float disX = 0, disY = 0;
  std::shared_ptr<GazeStatusHandler> _gazeStatusHandler;

  void Start() override;
  void OnDestroy() override;
  void Update() override;
  // Controller events of the runtime; a change of connection runs the state handler at the next
  // frame.
  void OnServiceStarted() { OnControllerStateChanged(); }
  void OnControllerStateChanged();
  void OnControllerStatusChanged(const std::string& status);
  // The head pointer's scale for a hit at this distance.
  static float HeadPointerScale(float hitDistance);

 private:
  void TrackHit(engine::Transform* hit);
  void ResetHover();
  void Click();
  bool PressedThisFrame() const;
  engine::SceneObject* Child(engine::SceneObject* of, const char* name) const;
  int dragLayer_ = -1;
  int sawConnected_ = -1;  // which controllers were connected at the last look (bits 0 and 1; -1: none yet)
};

}  // namespace devices
