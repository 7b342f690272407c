/*
 * Runs a VR controller in the scene: its ray, its visibility, and the hovering, clicking and
 * grabbing of what the ray meets. Each Update settles the gaze state first, then visibility, and
 * goes on to position, ray, selection and release just when the controller is shown. CurrentHit is
 * the hovered object, GrabbedHit the held one, and gripTriggered spans a press until its release.
 * A companion component brings a hidden controller back after a delay, and another swaps a
 * renderer's material for highlighting.
 */
#include "devices/VRControllerScript.h"

#include <limits>

#include "common/Config.h"
#include "devices/DesktopController.h"
#include "devices/DeviceSettings.h"
#include "devices/GazeHelper.h"
#include "devices/GazeStatusHandler.h"
#include "devices/IInteractable.h"
#include "devices/MaterialHelper.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/xr/XR.h"

namespace devices {

namespace {

constexpr int kIgnoreRaycastLayer = 2;

// Without loaded settings the player's default decides.
bool HideControllerSetting() {
  auto s = app::Config::settings();
  return s ? s->HideController : app::PlayerSettings::DefaultHideController;
}

// The small sphere at the ray hit, unless the scene registered its own.
engine::SceneObject* MakeSphere(engine::Transform* parent) {
  if (engine::SceneObject* s = engine::Instantiate(VRControllerScript::SphereTemplate, parent)) return s;
  auto* s = engine::SceneObject::Create("SphereController", parent);
  s->transform().set_localScale({0.02f, 0.02f, 0.02f});
  s->AddComponent<engine::MeshFilter>()->set_sharedMesh(engine::Mesh::CreateSphere(0.5f, 12, 8));
  auto material = std::make_shared<engine::Material>("Unlit/Color");
  material->set_color(engine::Color(0.2f, 0.5f, 1.0f, 1.0f));
  s->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(material);
  return s;
}

std::shared_ptr<engine::Material> LineMaterialAsset() {
  if (auto m = engine::Resources::Load<engine::Material>(VRControllerScript::LineMaterial)) return m;
  auto m = std::make_shared<engine::Material>("Unlit/Color");
  m->set_color(engine::Color(0.2f, 0.5f, 1.0f, 1.0f));
  return m;
}

void SetModelShown(engine::SceneObject* model, bool shown) {
  if (!model) return;
  model->SetActive(shown);
  if (auto* r = model->GetComponent<engine::MeshRenderer>()) r->set_enabled(shown);
}

}  // namespace

namespace XRHands {

namespace {
engine::XRInputDevice Hand(bool left) {
  return engine::XR::GetDeviceAtXRNode(left ? engine::XRNode::LeftHand : engine::XRNode::RightHand);
}
}  // namespace

bool HandTrackingEnabled() { return Hand(true).isHandTracked() || Hand(false).isHandTracked(); }
bool IsPinching(bool left, int finger) {
  auto hand = Hand(left);
  return hand.isHandTracked() && hand.GetFingerIsPinching(static_cast<engine::XRFinger>(finger));
}
bool HighConfidence(bool left) { return Hand(left).trackingConfidence() == engine::XRTrackingConfidence::High; }
// Turns the forward axis (0, 0, 1) by the pointer's rotation, giving the pointing direction.
engine::Vector3 PointerPoseForward(bool left) { return Hand(left).pointerPose().rotation * engine::Vector3(0, 0, 1); }
engine::Vector3 LocalControllerPosition(bool left) { return Hand(left).pose().position; }

}  // namespace XRHands

GazeStatusHandler* VRControllerScript::Status() const {
  return _gazeStatusHandler ? _gazeStatusHandler.get() : GazeHelper::Status();
}

bool VRControllerScript::IsLeftType() const {
  switch (type) {
    case VRControllerTypeEnum::HandLeft:
    case VRControllerTypeEnum::HandTrackingLeft:
    case VRControllerTypeEnum::OculusQuestLeft:
    case VRControllerTypeEnum::OpenVRLeft: return true;
    default: return false;
  }
}

// Wider than IsLeftType by OculusGoLeft. ApplyVisibilityRule uses the narrower test, so that type
// does not lose its line in the menus as the other left types do.
bool VRControllerScript::IsLeftHand() const {
  return IsLeftType() || type == VRControllerTypeEnum::OculusGoLeft;
}

// The ray passed in is ignored; the line is redrawn from the controller's own transform.
void VRControllerScript::SetCursorRay(const engine::Ray&) {
  if (DeviceSettings::Current().VRSupportKit() == DeviceSettings::VRSupportKitEnum::Oculus) TraceRay();
}

// Just the destination is used, as the line's end point; the start stays where TraceRay put it.
void VRControllerScript::SetCursorStartDest(const engine::Vector3&, const engine::Vector3& dest, const engine::Vector3&) {
  if (DeviceSettings::Current().VRSupportKit() == DeviceSettings::VRSupportKitEnum::Wave || !line) return;
  line->SetPosition(1, dest);
}

engine::Vector3 VRControllerScript::GetControllerForward() { return transform().forward(); }

engine::Vector2 VRControllerScript::PadPosition() const {
  return DeviceSettings::Current().Controls().GetTouchpadPosition(type, true);
}
bool VRControllerScript::PadPressed() const { return DeviceSettings::Current().Controls().GetTouchpadDown(type, true); }
bool VRControllerScript::PadReleased() const { return DeviceSettings::Current().Controls().GetTouchpadUp(type, true); }

void VRControllerScript::ShowSphere(bool on) {
  if (PointerSphere) PointerSphere->SetActive(on);
}

void VRControllerScript::SetLine(bool on) {
  if (line) line->set_enabled(on);
}

void VRControllerScript::Start() {
  OriginalCameraPosition = {0, 1.6f, 0};
  PointerSphere = MakeSphere(&transform());
  ShowSphere(false);
  engine::LineRenderer* l = GetComponent<engine::LineRenderer>();
  if (!l) l = sceneObject()->AddComponent<engine::LineRenderer>();
  l->set_sharedMaterial(LineMaterialAsset());
  l->startWidth = 0.01f;
  l->endWidth = 0.01f;
  l->set_positionCount(2);
  // Both points start at the same place, so the line has no length until a trace or a cursor call
  // moves its end.
  l->SetPosition(0, transform().position() + localStartPoint);
  l->SetPosition(1, transform().position() + localStartPoint);
  l->sortingOrder = 30000;
  line = l;
  if (type != VRControllerTypeEnum::Undefined) ApplyVisibilityRule();
  else SetLineModel(false);
}

// Shows or hides the controller and returns whether Update should go on with it. Gaze mode comes
// first: it hides line and model whatever the device or the settings say.
bool VRControllerScript::ApplyVisibilityRule() {
  const bool inExperience = app::Config::InExperience();
  if (!inExperience) ShowSphere(false);
  GazeStatusHandler* status = Status();
  if (status && status->IsGazeEnabled()) {
    SetLineModel(false);
    SetLineVisibilityHandTracking();
    return false;
  }
  DeviceSettings& profile = DeviceSettings::Current();
  bool shown;
  if (profile.VRSupportKit() == DeviceSettings::VRSupportKitEnum::Oculus && profile.IsVR()) {
    // A desktop headset's controllers come through the XR layer like the touch controllers: one
    // out of reach keeps no ray frozen where it left it.
    bool own = true;
    if (type == VRControllerTypeEnum::OculusQuestRight || type == VRControllerTypeEnum::OpenVRRight)
      own = engine::XR::GetDeviceAtXRNode(engine::XRNode::RightHand).isValid();
    else if (type == VRControllerTypeEnum::OculusQuestLeft || type == VRControllerTypeEnum::OpenVRLeft)
      own = engine::XR::GetDeviceAtXRNode(engine::XRNode::LeftHand).isValid();
    // For this kit the HideController setting counts inside an experience alone, so the menus keep
    // the controller visible. In the other branch the controller is shown only inside an
    // experience.
    shown = profile.NumberControllers() >= 1 && own && (!inExperience || !HideControllerSetting());
  } else {
    // A flat desktop shows its pointer only while the mouse stands in for the controller.
    shown = inExperience && !HideControllerSetting() &&
            (!profile.IsDesktop() || profile.IsVR() || DesktopControllerStandIn::Active());
  }
  // In the menus a left controller just has its line switched off. The result can still be true,
  // so Update goes on to position it.
  if (IsLeftType() && !inExperience) SetLine(false);
  else SetLineModel(shown);
  return shown;
}

// The order matters: gaze changes come before the visibility rule, so the rule sees the state they
// leave, and the ray is traced before selection searches along it.
void VRControllerScript::Update() {
  DeviceSettings& profile = DeviceSettings::Current();
  // "Loading..." in place of the model while the player loads an experience.
  if (const bool loading = app::Config::experienceScript.InExperienceLoading(); loading != sawLoading_) {
    // Remembering the last state makes the text appear and vanish on the change, not on every
    // frame.
    sawLoading_ = loading;
    if (loading) CreateTextLoading();
    else DestroyTextLoading();
  }
  IControls& controls = profile.Controls();
  if (GazeStatusHandler* status = Status()) {
    // A button press is a sign that the controller is in use, so it ends gaze mode before the
    // connection state is reported.
    if (status->IsGazeEnabled() && controls.IsAnyButtonClicked(type)) status->DisableGaze();
    status->HandleControllerConnection(controls.IsAnyControllerConnected());
  }
  if (!ApplyVisibilityRule()) return;
  UpdatePosition();
  if (app::Config::InExperience()) {
    TraceRay();
    HandleSelection();
    HandleUngrip();
    SetLineVisibility();
  }
  SetLineVisibilityHandTracking();
}

void VRControllerScript::OnDestroy() {
  if (DeviceSettings::Current().VRSupportKit() == DeviceSettings::VRSupportKitEnum::Wave)
    if (GazeStatusHandler* status = Status()) status->HandleControllerConnection(false);
}

// startPoint is set before the line is tested, because RaySearch casts from it even when there is
// no line. The line is drawn at full length here; a hit found later in the frame shortens it.
void VRControllerScript::TraceRay() {
  startPoint = transform().position() + localStartPoint;
  if (!line) return;
  line->SetPosition(0, startPoint);
  // The line ends maxDistance ahead of its start.
  line->SetPosition(1, startPoint + GetControllerForward().normalized() * maxDistance);
}

// An object must already be CurrentHit before a click counts: the frame that first meets it only
// enters the selection, and a press is looked at from the next frame on. Moving from one object to
// another leaves the old one before entering the new one.
void VRControllerScript::HandleSelection() {
  if (app::Config::experienceScript.InExperienceLoading()) return;
  auto [found, collider] = SearchHit(0.1f);
  engine::SceneObject* object = found && collider ? collider->sceneObject() : nullptr;
  if (object) {
    if (CurrentHit.get() == object) {
      if (IsButtonClicked()) {
        if (app::Config::InExperience()) InteractableClick();
        // CurrentHit is tested again because the select handler may have destroyed the object.
        // gripTriggered keeps further clicks from gripping again until the release.
        if (!gripTriggered && CurrentHit) {
          gripTriggered = true;
          GripClick(CurrentHit.get());
          SetLineModel(false);
        }
      }
    } else {
      if (CurrentHit) Leave(CurrentHit.get());
      CurrentHit = object;
      SelectionEnter();
    }
  } else if (CurrentHit) {
    Leave(CurrentHit.get());
    CurrentHit = nullptr;
  }
}

// Two interfaces are told in turn, each looked up on the object or its parents. The handle is
// tested between them because the first handler may destroy the object.
void VRControllerScript::Hover(engine::SceneObject* object) {
  if (!object || !app::Config::InExperience()) return;
  engine::Handle<engine::SceneObject> hit(object);
  if (auto* i = object->GetComponentInParent<IInteractable>()) i->OnHoverEntered();
  if (!hit) return;
  if (auto* g = object->GetComponentInParent<player::IHoverable3D>()) g->Hover();
}

// The sphere is hidden even when the object is gone or no experience runs; the unhover calls need
// both. As in Hover, the object may vanish between the two calls.
void VRControllerScript::Leave(engine::SceneObject* object) {
  ShowSphere(false);
  if (!object || !app::Config::InExperience()) return;
  engine::Handle<engine::SceneObject> hit(object);
  if (auto* i = object->GetComponentInParent<IInteractable>()) i->OnHoverExited();
  if (!hit) return;
  if (auto* g = object->GetComponentInParent<player::IHoverable3D>()) g->Unhover();
}

void VRControllerScript::InteractableClick() {
  if (!CurrentHit) return;
  if (auto* i = CurrentHit->GetComponentInParent<IInteractable>()) i->OnSelectEntered();
}

// The click goes out first and may destroy the object, hence the handle test before the grab. An
// object that is not grabbable, or refuses, leaves GrabbedHit unset, though the caller has already
// set gripTriggered.
void VRControllerScript::GripClick(engine::SceneObject* object) {
  engine::Handle<engine::SceneObject> hit(object);
  // The tag's own click (its bubble).
  engine::PointerEventData click(engine::EventSystem::current());
  click.pointerPress = object;
  engine::ExecuteEvents::ExecuteHierarchy<engine::IPointerClickHandler>(object, click);
  if (!hit) return;
  auto* grabbable = object->GetComponentInParent<player::IGrabbable>();
  if (!grabbable || !grabbable->CanBeGrabbed()) return;
  // Out of its own pointer's rays while held.
  grabbedLayer_ = object->layer;
  object->layer = kIgnoreRaycastLayer;
  grabbable->Grab(&transform());
  SetLine(false);
  GrabbedHit = object;
}

// A press that grabbed nothing also ends here: GripUnclick finds no object and clears the delay,
// so gripTriggered is reset and the line and model return. While ungrabDelayed is set the grip
// stays open for a later release.
void VRControllerScript::HandleUngrip() {
  if (!gripTriggered || !IsButtonUnclicked()) return;
  GripUnclick(false);
  if (!ungrabDelayed) {
    gripTriggered = false;
    SetLineModel(true);
  }
}

// The layer is restored before Ungrab, so its handlers see the object on its own layer.
// ungrabDelayed is read only after that call; when set, GrabbedHit is kept.
void VRControllerScript::GripUnclick(bool force) {
  engine::SceneObject* object = GrabbedHit.get();
  if (!object) {
    ungrabDelayed = false;
    GrabbedHit = nullptr;
    return;
  }
  object->layer = grabbedLayer_;
  if (auto* grabbable = object->GetComponentInParent<player::IGrabbable>()) grabbable->Ungrab(force);
  // Ungrab may have destroyed the object or cleared the grip, so the raw pointer is not used past
  // this point.
  if (!GrabbedHit) return;
  if (ungrabDelayed) {
    // Still held: it stays out of the rays until the release happens.
    GrabbedHit->layer = kIgnoreRaycastLayer;
  } else {
    GrabbedHit = nullptr;
  }
}

// Ends a running grip without waiting for the button and passes force on to Ungrab. ungrabDelayed
// is cleared again after the call, so a delay requested during Ungrab does not outlast it.
void VRControllerScript::ForceUngrip() {
  if (!gripTriggered) return;
  ungrabDelayed = false;
  GripUnclick(true);
  ungrabDelayed = false;
  GrabbedHit = nullptr;
  gripTriggered = false;
  SetLineModel(true);
}

// An existing TextMesh is left as it is, so repeated calls add no second text; hideController is
// set either way. Outside VR nothing happens, and DestroyTextLoading has the same condition.
void VRControllerScript::CreateTextLoading() {
  if (!DeviceSettings::Current().IsVR()) return;
  if (!GetComponent<engine::TextMesh>()) {
    auto* text = sceneObject()->AddComponent<engine::TextMesh>();
    text->set_text("Loading...");
    text->set_characterSize(0.02f);
    text->set_anchor(engine::TextAnchor::MiddleCenter);
    text->set_alignment(engine::TextAlignment::Center);
  }
  hideController = true;
}

void VRControllerScript::DestroyTextLoading() {
  if (!DeviceSettings::Current().IsVR()) return;
  if (auto* text = GetComponent<engine::TextMesh>()) engine::Destroy(text);
  hideController = false;
}

// Hiding also arms the timed restore, so a controller nobody shows again comes back by itself. The
// watching component is created at the first call and reused.
void VRControllerScript::DisableRenderController() {
  hideController = true;
  SetModelShown(Model.get(), false);
  if (!securityHiding) securityHiding = sceneObject()->AddComponent<SecurityVRController>();
  securityHiding->EnableSecurity();
}

void VRControllerScript::EnableRenderController() {
  hideController = false;
  SetModelShown(Model.get(), true);
  if (securityHiding) securityHiding->DisableSecurity();
}

// Picks the collider whose transform origin is nearest to the controller, not the one with the
// nearest surface: with origins at 0.08 and 0.05 the second wins. An empty overlap returns false
// and null.
std::pair<bool, engine::Collider*> VRControllerScript::BoxSearch(float size) {
  const engine::Vector3 centre = transform().position();
  auto colliders = engine::Physics::OverlapBox(centre, {size, size, size}, transform().rotation(),
                                               engine::Physics::DefaultRaycastLayers);
  engine::Collider* nearest = nullptr;
  // Starting at infinity lets the first collider at a finite distance become the best so far.
  float best = std::numeric_limits<float>::infinity();
  for (engine::Collider* c : colliders) {
    const float d = (c->transform().position() - centre).magnitude();
    if (d < best) {  // on a tie the first found stays
      best = d;
      nearest = c;
    }
  }
  return {nearest != nullptr, nearest};
}

// Needs startPoint from TraceRay. The line ends at the hit or, on a miss, at full reach: with a
// maxDistance of 10, a hit 3 units ahead ends it at 3, a miss at 10. RaycastHitPoint keeps its
// last value on a miss.
std::pair<bool, engine::Collider*> VRControllerScript::RaySearch() {
  const engine::Vector3 forward = GetControllerForward().normalized();
  engine::RaycastHit hit;
  if (engine::Physics::Raycast(startPoint, forward, hit, maxDistance)) {
    if (line) line->SetPosition(1, hit.point);
    // The sphere is moved only while something else has made it active; a hit does not show it.
    if (PointerSphere && PointerSphere->activeSelf()) PointerSphere->transform().set_position(hit.point);
    RaycastHitPoint = hit.point;
    return {true, hit.collider};
  }
  ShowSphere(false);
  if (line) line->SetPosition(1, startPoint + forward * maxDistance);
  return {false, nullptr};
}

// Cancels a running wait first, so the delay counts from the latest call and two waits never
// overlap.
void SecurityVRController::EnableSecurity() {
  DisableSecurity();
  SecurityRoutine = StartCoroutine(Watch());
}

void SecurityVRController::DisableSecurity() {
  if (!SecurityRoutine.done()) StopCoroutine(SecurityRoutine);
  SecurityRoutine = {};
}

// Finds the controller script on its own object after the wait, so it has to sit beside it; if
// that script is gone, nothing happens.
engine::Routine SecurityVRController::Watch() {
  co_await engine::WaitForSeconds(Delay);
  if (auto* pointer = GetComponent<VRControllerScript>()) pointer->EnableRenderController();
}

// Keeps a private copy, so later changes to the shared material do not alter what Unhighlight
// restores. Without a material there is no copy, and both highlight calls do nothing.
void HighlightController::Start() {
  if (auto* r = GetComponent<engine::Renderer>(); r && r->sharedMaterial())
    initialModelController_ = std::make_shared<engine::Material>(*r->sharedMaterial());
}

// Colours a fresh copy of the stored material, leaving the stored one unchanged; 200 / 255 is a
// grey of about 0.78 per channel.
void HighlightController::Highlight() {
  auto* r = GetComponent<engine::Renderer>();
  if (!r || !initialModelController_) return;
  auto lit = std::make_shared<engine::Material>(*initialModelController_);
  player::MaterialHelper::SetColorRGB(*lit, engine::Color(200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 1));
  r->set_material(lit);
}

void HighlightController::Unhighlight() {
  if (auto* r = GetComponent<engine::Renderer>(); r && initialModelController_) r->set_material(initialModelController_);
}

}  // namespace devices
