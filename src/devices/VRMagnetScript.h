#pragma once
// Magnet reach: the pointer stays on its controller or hand and selects along its ray (a hand
// first by touch, then by ray); the object's handler brings what it grabs to the hand.
#include <utility>

#include "devices/VRControllerScript.h"

namespace devices {

// A menu that rides on a magnet controller (the editor's radial menu): bound to its pointer and
// hidden when the pointer starts.
class IControllerMenu {
 public:
  virtual ~IControllerMenu() = default;
  virtual void Initialize(VRControllerScript* controller) = 0;
  virtual void Hide() = 0;
};

class VRMagnetScript : public VRControllerScript {
 public:
  // The magnet pointers follow the object they sit on.
  void UpdatePosition() override {}
  void SetLineVisibility() override;
  void SelectionEnter() override;
};

class VRMagnetControllerScript : public VRMagnetScript {
 public:
  static constexpr const char* RadialMenuTemplate = "Gui/Prefabs/Editor/RadialMenu/RadialMenu";
  engine::Handle<engine::SceneObject> RadialMenu;

  void Start() override;
  void SelectionEnter() override;
  void SetLineModel(bool value) override;
  std::pair<bool, engine::Collider*> SearchHit(float) override { return RaySearch(); }
  bool IsButtonUnclicked() override;
  bool IsButtonClicked() override;
  void SetGrabControllerVisibility() override { DisableRenderController(); }
  void SetUngrabControllerVisibility() override { EnableRenderController(); }
  void SetLineVisibilityHandTracking() override;
};

class VRMagnetHandScript : public VRMagnetScript {
 public:
  bool prevGrip = false;
  bool selectionIsRaycast = true;

  void SelectionEnter() override;
  void SetLineModel(bool value) override;
  std::pair<bool, engine::Collider*> SearchHit(float size) override;
  bool IsButtonUnclicked() override;
  bool IsButtonClicked() override;
  void SetGrabControllerVisibility() override {}
  void SetUngrabControllerVisibility() override {}
  void SetLineVisibilityHandTracking() override;
  engine::Vector3 GetControllerForward() override;
};

}  // namespace devices
