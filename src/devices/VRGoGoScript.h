#pragma once
// Go-Go reach: the pointer is a virtual hand that leaves the body faster than the real hand once
// the real hand is further than D from the head (r' = r + k (r - D)^2, in centimetres), and
// selects what it touches (a small box around it). Controllers (D 45 cm, k 0.5) show a pointing
// or a closed hand model; tracked hands (D 40 cm, k 0.8) press by pinching.
#include <utility>

#include "devices/VRControllerScript.h"

namespace devices {

class VRGoGoScript : public VRControllerScript {
 public:
  // The camera rig and the head point (the main component's rig and centre camera when unset).
  engine::Handle<engine::SceneObject> Rig;
  engine::Handle<engine::SceneObject> Head;

  virtual std::pair<float, float> GetGoGoParameters() const = 0;  // (D cm, k)
  // The virtual hand's distance from the head, in centimetres, for a real distance r.
  static float GoGoDistance(float r, float D, float k) { return r < D ? r : r + k * (r - D) * (r - D); }

  void UpdatePosition() override;
  void SetLineVisibility() override;
  void SelectionEnter() override;
  std::pair<bool, engine::Collider*> SearchHit(float size) override { return BoxSearch(size); }

 protected:
  engine::Transform* RigTransform() const;
  engine::Vector3 HeadPoint() const;
};

class VRGoGoControllerScript : public VRGoGoScript {
 public:
  bool bubbleClicked = false;
  engine::Handle<engine::SceneObject> GrabModel;
  engine::Handle<engine::SceneObject> PointModel;
  engine::Handle<engine::SceneObject> CurrentModel;

  std::pair<float, float> GetGoGoParameters() const override { return {45, 0.5f}; }
  void Start() override;
  void Update() override;
  void SetLineModel(bool value) override;
  bool IsButtonUnclicked() override;
  bool IsButtonClicked() override;
  void SetGrabControllerVisibility() override;
  void SetUngrabControllerVisibility() override;
  void SetLineVisibilityHandTracking() override;
  void InteractableClick() override;
  void HandleUngrip() override;
};

class VRGoGoHandScript : public VRGoGoScript {
 public:
  bool prevGrip = false;

  std::pair<float, float> GetGoGoParameters() const override { return {40, 0.8f}; }
  bool IsGoGoHand() const override { return true; }
  void SetLineModel(bool) override {}
  bool IsButtonUnclicked() override;
  bool IsButtonClicked() override;
  void SetGrabControllerVisibility() override {}
  void SetUngrabControllerVisibility() override {}
  void SetLineVisibilityHandTracking() override;
  engine::Vector3 GetControllerForward() override;
};

}  // namespace devices
