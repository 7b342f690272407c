/*
 * Places a virtual hand relative to the head, chooses the model it shows and decides when it
 * counts as pressed. The base pointer's frame drives these overrides: the pointer is placed first,
 * the box search then looks around that spot, and the click and release tests act on what was
 * found. The controller variant tracks its visible model in CurrentModel and swaps in the pointing
 * model from an interactable click until the release. The tracked hand variant turns pinches into
 * presses through prevGrip, which both of its button tests write.
 */
#include "devices/VRGoGoScript.h"

#include "common/Config.h"
#include "common/Shell.h"
#include "devices/DeviceSettings.h"
#include "devices/GazeHelper.h"
#include "devices/IInteractable.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshRenderer.h"

namespace devices {

namespace {
void SetModel(engine::SceneObject* model, bool on) {
  if (model) model->SetActive(on);
}
}  // namespace

engine::Transform* VRGoGoScript::RigTransform() const {
  if (Rig) return &Rig->transform();
  if (auto* shell = app::Shell::Scene())
    if (engine::SceneObject* rig = shell->Camera()) return &rig->transform();
  return nullptr;
}

engine::Vector3 VRGoGoScript::HeadPoint() const {
  if (Head) return Head->transform().position();
  if (auto* shell = app::Shell::Scene())
    if (engine::SceneObject* eye = shell->CenterCamera()) return eye->transform().position();
  // Last resort is the default eye point, 1.6 m up in rig space, taken through the rig so that it
  // moves and turns with it.
  engine::Transform* rig = RigTransform();
  return rig ? rig->TransformPoint(OriginalCameraPosition) : OriginalCameraPosition;
}

void VRGoGoScript::UpdatePosition() {
  const bool left = type == VRControllerTypeEnum::HandLeft || type == VRControllerTypeEnum::HandTrackingLeft;
  const engine::Vector3 local = XRHands::LocalControllerPosition(left);
  engine::Transform* rig = RigTransform();
  // The real hand in the world, turning with the rig.
  const engine::Vector3 hand = rig ? rig->TransformPoint(local) : local;
  // Outside an experience the reach is not stretched: the pointer sits on the real hand.
  if (!app::Config::InExperience()) {
    transform().set_position(hand);
    return;
  }
  // Reach measured from the tracked head, not from a fixed point.
  const engine::Vector3 head = HeadPoint();
  const engine::Vector3 p = hand - head;
  const float r = p.magnitude() * 100;
  const auto [D, k] = GetGoGoParameters();
  // A hand exactly on the head gives no direction to extend along.
  if (r <= 0) {
    transform().set_position(head);
    return;
  }
  // The reach is computed in centimetres and divided back to metres. With D 45 and k 0.5, a hand
  // 0.65 m away has r = 65, giving 65 + 0.5 * 20 * 20 = 265, so the pointer lands 2.65 m from the
  // head. At 0.30 m, below D, it stays at 0.30 m.
  transform().set_position(head + p.normalized() * (GoGoDistance(r, D, k) / 100));
}

void VRGoGoScript::SetLineVisibility() {
  SetLine(false);
  ShowSphere(false);
}

void VRGoGoScript::SelectionEnter() {
  if (app::Config::InExperience()) Hover(CurrentHit.get());
}

void VRGoGoControllerScript::Start() {
  SetModel(GrabModel.get(), false);
  SetModel(PointModel.get(), false);
  // SetLineModel works on CurrentModel, so it is set before the base start runs.
  CurrentModel = Model;
  VRGoGoScript::Start();
}

void VRGoGoControllerScript::Update() {
  VRGoGoScript::Update();
  IControls& controls = DeviceSettings::Current().Controls();
  // Release is tested before press, so a frame that reports both ends on the ordinary model.
  if (controls.GetInputUp(type, true)) {
    SetModel(Model.get(), true);
    SetModel(GrabModel.get(), false);
    CurrentModel = Model;
  } else if (controls.GetInputDown(type, true)) {
    SetModel(Model.get(), false);
    SetModel(GrabModel.get(), true);
    CurrentModel = GrabModel;
  }
}

// While hidden, value is ignored and Model is switched off. Otherwise only the renderer of the
// current model follows value; its object stays active, and no line is touched.
void VRGoGoControllerScript::SetLineModel(bool value) {
  if (hideController) {
    SetModel(Model.get(), false);
    return;
  }
  if (CurrentModel)
    if (auto* r = CurrentModel->GetComponent<engine::MeshRenderer>()) r->set_enabled(value);
}

bool VRGoGoControllerScript::IsButtonUnclicked() { return DeviceSettings::Current().Controls().GetInputUp(type, true); }
bool VRGoGoControllerScript::IsButtonClicked() { return DeviceSettings::Current().Controls().GetInputDown(type, true); }

void VRGoGoControllerScript::SetGrabControllerVisibility() {
  if (GrabModel)
    if (auto* h = GrabModel->GetComponentInChildren<HighlightController>(true)) h->Highlight();
}

void VRGoGoControllerScript::SetUngrabControllerVisibility() {
  if (GrabModel)
    if (auto* h = GrabModel->GetComponentInChildren<HighlightController>(true)) h->Unhighlight();
}

void VRGoGoControllerScript::SetLineVisibilityHandTracking() {
  if (XRHands::HandTrackingEnabled()) {
    SetLine(false);
    ShowSphere(false);
  }
}

void VRGoGoControllerScript::InteractableClick() {
  if (!CurrentHit) return;
  auto* interactable = CurrentHit->GetComponent<IInteractable>();
  if (!interactable) return;
  // HandleUngrip relies on this flag to bring back the controller hidden below and to put the
  // pointing model away on release.
  bubbleClicked = true;
  DisableRenderController();
  SetModel(PointModel.get(), true);
  interactable->OnSelectEntered();
}

void VRGoGoControllerScript::HandleUngrip() {
  if (bubbleClicked && IsButtonUnclicked()) {
    bubbleClicked = false;
    EnableRenderController();
    SetModel(PointModel.get(), false);
    // A grab can be running alongside the click. If its release is held back, gripTriggered stays
    // set, and with bubbleClicked already cleared the next frame goes to the base HandleUngrip.
    if (gripTriggered) {
      GripUnclick(false);
      if (!ungrabDelayed) {
        gripTriggered = false;
        SetLineModel(true);
      }
    }
    return;
  }
  VRGoGoScript::HandleUngrip();
}

namespace {
bool Left(VRControllerTypeEnum t) {
  return t == VRControllerTypeEnum::HandTrackingLeft || t == VRControllerTypeEnum::HandLeft;
}
// Index, middle or ring finger starts a press; a thumb or pinky pinch alone does not, though
// AnyPinch still counts it as holding on.
bool GoGoPinch(bool left) {
  return XRHands::IsPinching(left, 1) || XRHands::IsPinching(left, 2) || XRHands::IsPinching(left, 3);
}
bool AnyPinch(bool left) {
  for (int f = 0; f < 5; ++f)
    if (XRHands::IsPinching(left, f)) return true;
  return false;
}
}  // namespace

// Reports a pinch once: after a hit prevGrip stays true and blocks further clicks until
// IsButtonUnclicked samples the fingers again and finds them open.
bool VRGoGoHandScript::IsButtonClicked() {
  if (prevGrip) return false;
  prevGrip = GoGoPinch(Left(type));
  return prevGrip;
}

// True on every call without a pinch, not just on the first, so the count tells how many calls in
// a row saw an open hand. Any pinching finger resets it to 0.
bool VRGoGoHandScript::IsButtonUnclicked() {
  const bool left = Left(type);
  prevGrip = GoGoPinch(left);
  if (!AnyPinch(left)) {
    set_numberFrameUngrip(numberFrameUngrip() + 1);
    return true;
  }
  set_numberFrameUngrip(0);
  return false;
}

void VRGoGoHandScript::SetLineVisibilityHandTracking() {
  if (!(XRHands::HandTrackingEnabled() && XRHands::HighConfidence(Left(type)))) {
    SetLine(false);
    ShowSphere(false);
  }
}

// The pose is in tracking space. A direction needs only the rig's rotation, not its position;
// without a rig it is returned unrotated.
engine::Vector3 VRGoGoHandScript::GetControllerForward() {
  const engine::Vector3 f = XRHands::PointerPoseForward(Left(type));
  engine::Transform* rig = RigTransform();
  return rig ? rig->rotation() * f : f;
}

}  // namespace devices
