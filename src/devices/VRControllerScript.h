#pragma once
// The pointer of one tracked controller or hand. Each frame, in this order: a press of any button
// ends gaze mode; the controller connection goes to the gaze state; the visibility rule decides
// whether the model and line show (hidden: nothing more this frame); the pointer places itself;
// inside an experience it traces its ray, hovers what it finds (SearchHit), clicks and grabs on
// a press (IsButtonClicked), releases on the release (IsButtonUnclicked) and sets its line.
//
// States: idle (no CurrentHit) -> hovering (CurrentHit) -> pressed (gripTriggered, GrabbedHit
// when the object took the grab) -> release held back (ungrabDelayed: the object's handler keeps
// it; the pointer retries each frame) -> idle. hidden (hideController) is apart, and a hide by
// DisableRenderController shows itself again after 30 s (SecurityVRController).
// A grabbed object sits on the layer rays ignore until its release happens; then it gets its
// own layer back.
#include <memory>
#include <utility>

#include "devices/IGrabPointer.h"
#include "devices/VRControllerTypeEnum.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/math/Vector3.h"
#include "engine/render/Ray.h"

namespace engine {
class Collider;
class LineRenderer;
class Material;
}  // namespace engine

namespace devices {

class GazeStatusHandler;
class SecurityVRController;

// The headset's hand and controller queries the pointers make, over the XR layer.
namespace XRHands {
// Hand tracking is on (the hands are tracked instead of the controllers).
bool HandTrackingEnabled();
bool IsPinching(bool left, int finger);  // finger: 0 thumb .. 4 pinky
bool HighConfidence(bool left);
// The hand's aiming direction, in tracking space.
engine::Vector3 PointerPoseForward(bool left);
// The touch controller's position in tracking space.
engine::Vector3 LocalControllerPosition(bool left);
}  // namespace XRHands

class VRControllerScript : public engine::Component, public player::IGrabPointer {
 public:
  static constexpr const char* SphereTemplate = "3DObject/Prefabs/Controller/SphereController";
  static constexpr const char* LineMaterial = "3DObject/Materials/BlueMaterial";

  VRControllerTypeEnum type = VRControllerTypeEnum::Undefined;
  float maxDistance = 100;
  engine::Vector3 localStartPoint{0, 0, 0};
  engine::Handle<engine::SceneObject> Model;
  engine::Handle<engine::LineRenderer> line;
  engine::Handle<engine::SceneObject> CurrentHit;
  engine::Vector3 RaycastHitPoint{0, 0, 0};
  engine::Vector3 startPoint{0, 0, 0};
  bool gripTriggered = false;
  bool hideController = false;
  bool ungrabDelayed = false;
  // Consecutive frames without a pinch (tracked Go-Go hand).
  int numberFrameUngrip() const override { return numberFrameUngrip_; }
  void set_numberFrameUngrip(int n) override { numberFrameUngrip_ = n; }
  void set_ungrabDelayed(bool d) override { ungrabDelayed = d; }
  engine::Handle<engine::SceneObject> PointerSphere;
  engine::Handle<SecurityVRController> securityHiding;
  engine::Vector3 OriginalCameraPosition{0, 1.6f, 0};
  engine::Handle<engine::SceneObject> GrabbedHit;
  // The shared gaze state (the main component's when unset).
  std::shared_ptr<GazeStatusHandler> _gazeStatusHandler;

  // Hooks of the headset's UI input module in the menus.
  virtual void SetCursorRay(const engine::Ray& ray);
  virtual void SetCursorStartDest(const engine::Vector3& start, const engine::Vector3& dest, const engine::Vector3& normal);

  virtual void UpdatePosition() = 0;
  virtual void SetLineVisibility() = 0;
  virtual void SelectionEnter() = 0;
  virtual void SetLineModel(bool value) = 0;
  // (found, collider) of what the pointer selects this frame.
  virtual std::pair<bool, engine::Collider*> SearchHit(float size) = 0;
  virtual bool IsButtonUnclicked() = 0;
  virtual bool IsButtonClicked() = 0;
  void SetGrabControllerVisibility() override = 0;
  void SetUngrabControllerVisibility() override = 0;
  // What the grab handlers ask of the pointer that holds their object.
  devices::VRControllerTypeEnum PointerType() const override { return type; }
  void ForgetGrabbedHit() override { GrabbedHit = nullptr; }
  void ShowRayLine() override { SetLineModel(true); }
  engine::Vector2 PadPosition() const override;
  bool PadPressed() const override;
  bool PadReleased() const override;
  virtual void SetLineVisibilityHandTracking() {}
  virtual engine::Vector3 GetControllerForward();
  virtual void InteractableClick();
  virtual void HandleUngrip();

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // The player lets go of everything (a world change, the end of an experience).
  void ForceUngrip();
  // "Loading..." in place of the model while the player loads (VR devices only).
  void CreateTextLoading();
  void DestroyTextLoading();
  void DisableRenderController();
  void EnableRenderController();
  // Shown or hidden by gaze mode, the headset kit, the connection and the settings.
  bool ApplyVisibilityRule();

  bool IsLeftType() const;
  // The XR node of this pointer's hand.
  bool IsLeftHand() const;

 protected:
  GazeStatusHandler* Status() const;
  void TraceRay();
  void HandleSelection();
  void Hover(engine::SceneObject* object);
  void Leave(engine::SceneObject* object);
  void GripClick(engine::SceneObject* object);
  void GripUnclick(bool force);
  void ShowSphere(bool on);
  void SetLine(bool on);
  // All colliders in a box of half size `size` around the pointer, the nearest object first found.
  std::pair<bool, engine::Collider*> BoxSearch(float size);
  // The ray from startPoint along GetControllerForward(); moves the line end and the sphere.
  std::pair<bool, engine::Collider*> RaySearch();
  int grabbedLayer_ = 0;
  int numberFrameUngrip_ = 0;
  bool sawLoading_ = false;
};

// Shows a hidden controller again 30 s after it was hidden, should its release never come.
class SecurityVRController : public engine::Component {
 public:
  static constexpr float Delay = 30;
  engine::RoutineHandle SecurityRoutine;
  void EnableSecurity();
  void DisableSecurity();
  bool armed() const { return !SecurityRoutine.done(); }

 private:
  engine::Routine Watch();
};

// Part of the Go-Go grab model: lightened while it holds something.
class HighlightController : public engine::Component {
 public:
  void Start() override;
  void Highlight();
  void Unhighlight();

 private:
  std::shared_ptr<engine::Material> initialModelController_;
};

}  // namespace devices
