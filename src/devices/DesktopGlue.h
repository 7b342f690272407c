#pragma once
// Desktop glue: the start of the desktop player, where the user chooses between desktop VR and
// the flat view before the player scene loads, and the visibility of the generic XR rig's
// controllers and reticle.
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/xr/XRTypes.h"

namespace engine {
class Renderer;
class LineRenderer;
class Transform;
}  // namespace engine

namespace devices {

// The choice panel of the desktop start. Without a headset the player loads in the flat view at
// once. With VR chosen, the profile becomes VR only once the XR device "OpenVR" is loaded and
// present; otherwise the player loads flat and says "No VR device found".
class OpenVRSelection : public engine::Component {
 public:
  static constexpr const char* DeviceName = "OpenVR";
  static constexpr float LoadWait = 2;
  engine::Handle<engine::SceneObject> Selector;
  engine::Handle<engine::SceneObject> Loading;
  // Builds the player scene; vrFailed: VR was chosen and no device answered.
  std::function<void(bool vrFailed)> LoadPlayerScene;

  void Awake() override;
  // Bound to the two buttons of the choice panel.
  void SelectMode(bool VRMode);
  bool loaded() const { return loaded_; }

 private:
  engine::Routine Probe();
  engine::Routine LoadRoutine(bool VRMode);
  void Panels(bool selector);
  bool started_ = false;
  bool loaded_ = false;
};

// Shows an XR rig controller's model and beam exactly while its node has a device, unless locked.
class XRControllerVisibilityHandler : public engine::Component {
 public:
  engine::XRNode _xRController = engine::XRNode::RightHand;
  engine::Handle<engine::LineRenderer> _controllerBeam;
  engine::Handle<engine::Transform> _controllerModel;
  bool _isLocked = false;
  void Update() override;
  void LockControllerVisibilityAsInvisible();
  void UnlockControllerVisibility() { _isLocked = false; }
};

// The XR rig's reticle shows only inside an experience.
class XRReticleMenuDeactivation : public engine::Component {
 public:
  engine::Handle<engine::Renderer> reticleRenderer;
  void Update() override;
};

namespace XRControllerHelper {
// The first node of the list with a valid input device.
bool IsAnyXRDeviceConnected(std::initializer_list<engine::XRNode> nodes);
}  // namespace XRControllerHelper

}  // namespace devices
