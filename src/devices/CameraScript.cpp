/*
 * Turns the view and tells scene objects when they are pointed at or clicked. Awake prepares the
 * camera's children and a container above the rig, and Start builds the two gaze handlers and may
 * start the gyroscope. Update then runs the physics gaze, mouse, touch and look inside an
 * experience, and the graphic gaze outside it. Hover changes pass through EnterOnObject and
 * LeaveObject, and clicks through ClickOnObject or SelectObject. Look input turns the rig, while
 * the container holds the base rotation beneath which the rig moves.
 */
#include "devices/CameraScript.h"

#include <algorithm>

#include "common/Config.h"
#include "devices/DesktopController.h"
#include "devices/DeviceSettings.h"
#include "devices/GazeHelper.h"
#include "devices/GazeInteraction.h"
#include "devices/GazeStatusHandler.h"
#include "devices/IInteractable.h"
#include "devices/IInteractable3D.h"
#include "devices/PointerScript.h"
#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ExecuteEvents.h"
#include "engine/xr/XR.h"
#include "telemetry/HeatMap.h"

namespace devices {

namespace {

bool GyroscopeSetting() {
  auto settings = app::Config::settings();
  return settings ? settings->EnableGyroscope : app::PlayerSettings::DefaultEnableGyroscope;
}

// Looks up through the parents, so a hit on a child collider still reaches the interactable above
// it; null in gives null out.
IInteractable3D* Target(engine::SceneObject* object) {
  return object ? object->GetComponentInParent<IInteractable3D>() : nullptr;
}

}  // namespace

CameraScript::CameraScript() = default;
CameraScript::~CameraScript() = default;

void CameraScript::Awake() {
  // Made at once so that pop-ups can be placed under it from the first frame.
  engine::SceneObject* children = engine::Instantiate(CameraChildrenTemplate, &transform());
  if (!children) children = engine::SceneObject::Create("CameraChildren", &transform());
  CameraChildren = children;
  // PermanentPointer searches CameraChildren, so that field has to be set before this test.
  if (!PermanentPointer()) PointerScript::Create(&children->transform());
  // Without an assigned rig the camera's parent serves, or the camera's own object when it has no
  // parent.
  if (!CameraRig) CameraRig = transform().parent() ? transform().parent()->sceneObject() : sceneObject();
  MakeContainer();
}

void CameraScript::Start() {
  DeviceSettings& profile = DeviceSettings::Current();
  if (profile.SupportGyroscope() && GyroscopeSetting()) StartCoroutine(GyroscopeStartUp());
  // Only the click callback needs this instance, because ClickOnObject writes CurrentHit. It goes
  // through a handle that is tested on each call, as the handler stores the callback.
  engine::Handle<CameraScript> self(this);
  physicsGaze_ = std::make_unique<PhysicsGazeInteractionHandler>(
      [](engine::SceneObject* o) { EnterOnObject(o); }, [](engine::SceneObject* o) { LeaveObject(o); },
      [self](engine::SceneObject* o, bool mouseClick, bool clickUp) {
        if (self) self->ClickOnObject(o, mouseClick, clickUp);
      },
      PermanentPointer());
  physicsGaze_->isLoading = [] { return app::Config::experienceScript.InExperienceLoading(); };
  auto* system = EventSystem ? EventSystem.get() : engine::EventSystem::current();
  auto* cam = sceneObject()->GetComponentInChildren<engine::Camera>();
  if (profile.VRSupportKit() == DeviceSettings::VRSupportKitEnum::Wave && profile.IsVR())
    graphicGaze_ = std::make_unique<WaveGraphicGazeInteractionHandler>(system, cam, IsOVRCamera, PermanentPointer(),
                                                                       _waveInputModuleManager);
  else
    graphicGaze_ = std::make_unique<GraphicGazeInteractionHandler>(system, cam, IsOVRCamera, PermanentPointer());
}

// Looks at direct children only and matches by name; gives null until Awake has set
// CameraChildren.
engine::SceneObject* CameraScript::PermanentPointer() const {
  if (!CameraChildren) return nullptr;
  for (engine::Transform* c : CameraChildren->transform().children())
    if (c->sceneObject()->name == "PermanentPointer") return c->sceneObject();
  return nullptr;
}

void CameraScript::MakeContainer() {
  // Makes the container once: later calls return here, so Awake and each reset can call this
  // freely.
  if (cameraContainer || !CameraRig) return;
  engine::Transform& rig = CameraRig->transform();
  auto* container = engine::SceneObject::Create("Camera Container", rig.parent());
  // The container takes the rig's position before the rig goes under it, so later turns of the
  // container pivot at that point.
  container->transform().set_position(rig.position());
  rig.SetParent(&container->transform(), true);
  cameraContainer = container;
}

void CameraScript::ResetCameraContainer() {
  MakeContainer();
  // Replaces the whole rotation, which also drops the turn that EnterMobileVR adds.
  if (cameraContainer) cameraContainer->transform().set_eulerAngles(initialContainerRotation);
}

engine::Routine CameraScript::GyroscopeStartUp() {
  ResetCameraContainer();
  if (auto* e = engine::Engine::Current()) e->targetFrameRate = 60;
  if (!CameraRig) co_return;
  engine::Transform& rig = CameraRig->transform();
  // Read after the container reset, which can change the rig's world yaw; calibration later aims
  // at this angle.
  _initialYAngle = rig.eulerAngles().y;
  // The raw object is a sibling of the rig, so both local rotations share one parent and
  // ApplyGyroscope can blend between them.
  auto* raw = engine::SceneObject::Create("GyroRaw", rig.parent());
  raw->transform().set_position(rig.position());
  raw->transform().set_rotation(rig.rotation());
  _rawGyroRotation = raw;
  engine::Input::set_gyroEnabled(true);
  // From here UpdateLook may call ApplyGyroscope, which fills _appliedGyroYAngle during the
  // one-second wait; the calibration below reads it.
  gyroStarted_ = true;
  co_await engine::WaitForSeconds(1);
  // Calibration: one frame at full follow, with the start direction kept.
  const float tempSmoothing = _smoothing;
  _smoothing = 1;
  // Example: a gyroscope yaw of 200 and a start yaw of 90 give 110. ApplyGyroscope then turns by
  // yRotation - 110, so with no drag the view faces 90 again.
  _calibrationYAngle = _appliedGyroYAngle - _initialYAngle;
  co_await engine::NextFrame();
  _smoothing = tempSmoothing;
}

void CameraScript::ApplyGyroscope() {
  if (!_rawGyroRotation) return;
  engine::Transform& raw = _rawGyroRotation->transform();
  raw.set_rotation(engine::Input::gyroAttitude());
  raw.Rotate(engine::Vector3(0, 0, 180), engine::Space::Self);
  raw.Rotate(engine::Vector3(90, 180, 0), engine::Space::World);
  // Taken after the two fixed turns but before drag and calibration are added; otherwise the
  // calibration would feed back into itself.
  _appliedGyroYAngle = raw.eulerAngles().y;
  raw.Rotate(engine::Vector3(0, 1, 0), yRotation - _calibrationYAngle, engine::Space::World);
  if (CameraRig) {
    engine::Transform& rig = CameraRig->transform();
    // _smoothing is the share of the remaining turn made per call: 1 lands on the target at once,
    // smaller values ease towards it.
    rig.set_localRotation(engine::Quaternion::Slerp(rig.localRotation(), raw.localRotation(), _smoothing));
  }
}

void CameraScript::RotateBy(float yaw, float pitch) {
  if (!CameraRig) return;
  engine::Transform& rig = CameraRig->transform();
  rig.RotateAround(transform().position(), engine::Vector3(0, 1, 0), yaw);
  // Only the part of the pitch that fits the range is turned. If MaxPitch were 80, pitch_ 75 and a
  // request of 10 would give next = 80 and a turn of 5.
  const float next = std::clamp(pitch_ + pitch, -MaxPitch, MaxPitch);
  // About the eye, as a head nods: turning about the rig's feet would move the eye itself.
  rig.RotateAround(transform().position(), rig.right(), next - pitch_);
  pitch_ = next;
}

void CameraScript::Update() {
  if (engine::SceneObject* pointer = PermanentPointer()) pointer->SetActive(GazeHelper::ShouldGazeInExperience());
  if (app::Config::InExperience()) {
    if (GazeHelper::ShouldGazeInExperience() && physicsGaze_) physicsGaze_->HandleGazeRaycast(transform());
    UpdateLook();
    telemetry::GazeHeatMaps::OnCameraFrame(transform().forward());  // samples every sixth frame
  } else if (GazeStatusHandler* status = GazeHelper::Status(); status && status->IsGazeEnabled() && graphicGaze_) {
    graphicGaze_->HandleGazeRaycast(transform());
  }
}

void CameraScript::EnterOnObject(engine::SceneObject* object) {
  // The first callback may destroy the object, so the handle is tested before the second lookup.
  engine::Handle<engine::SceneObject> hit(object);
  if (auto* t = Target(object)) t->OnPointerEnter3D();
  if (hit)
    if (auto* i = hit->GetComponentInParent<IInteractable>()) i->OnHoverEntered();
}

void CameraScript::LeaveObject(engine::SceneObject* object) {
  engine::Handle<engine::SceneObject> hit(object);
  if (auto* t = Target(object)) t->OnPointerLeave3D();
  if (hit)
    if (auto* i = hit->GetComponentInParent<IInteractable>()) i->OnHoverExited();
}

void CameraScript::ClickOnObject(engine::SceneObject* object, bool, bool clickUp) {
  // Set before any handler runs, so handlers that read CurrentHit see this object.
  CurrentHit = object;
  engine::Handle<engine::SceneObject> hit(object);
  // The tag's own click (its bubble), then the 3D object's.
  engine::PointerEventData click(engine::EventSystem::current());
  click.pointerPress = object;
  engine::ExecuteEvents::ExecuteHierarchy<engine::IPointerClickHandler>(object, click);
  if (!hit) return;
  if (auto* t = Target(hit.get())) t->OnClick3D(clickUp);
  if (hit)
    if (auto* i = hit->GetComponentInParent<IInteractable>()) i->OnSelectEntered();
}

// Click for the mouse path. Unlike ClickOnObject it sends no OnClick3D and leaves CurrentHit
// alone, since UpdateMouseRay did both at the press.
void CameraScript::SelectObject(engine::SceneObject* object) {
  engine::Handle<engine::SceneObject> hit(object);
  engine::PointerEventData click(engine::EventSystem::current());
  click.pointerPress = object;
  engine::ExecuteEvents::ExecuteHierarchy<engine::IPointerClickHandler>(object, click);
  if (hit)
    if (auto* i = hit->GetComponentInParent<IInteractable>()) i->OnSelectEntered();
}

void CameraScript::UpdateMouseRay() {
  // Nothing of a half-loaded experience is hovered or clicked.
  if (app::Config::experienceScript.InExperienceLoading()) return;
  auto* cam = sceneObject()->GetComponentInChildren<engine::Camera>();
  if (!cam) return;
  engine::RaycastHit hit;
  engine::SceneObject* object = nullptr;
  if (engine::Physics::Raycast(cam->ScreenPointToRay(engine::Input::mousePosition()), hit, 100)) object = hit.sceneObject();
  engine::SceneObject* previous = CurrentMouseHit.get();
  if (!object) {
    if (previous) LeaveObject(previous);
    CurrentMouseHit = nullptr;
  } else if (object == previous) {
    // A click is a press and a release on the same object without a drag between: a drag that
    // starts on a bubble turns the view and opens nothing.
    // The 3D object hears of the press and of the release (its grab measures the press).
    const engine::Vector3 at = engine::Input::mousePosition();
    engine::Handle<engine::SceneObject> hit(object);
    // Press and release are separate tests, not alternatives, so both arriving in one frame still
    // make a click. The handle is tested in between because OnClick3D may destroy the object.
    if (engine::Input::GetMouseButtonDown(0)) {
      pressedObject_ = object;
      pressedAt_ = at;
      CurrentHit = object;
      if (auto* t = Target(object)) t->OnClick3D(false);
    }
    if (hit && engine::Input::GetMouseButtonUp(0)) {
      // Example: a press at (100, 100) and a release at (103, 104) are 5 pixels apart, a click
      // only if ClickSlopPixels is at least 5.
      const bool click = pressedObject_.get() == object && (at - pressedAt_).magnitude() <= ClickSlopPixels;
      pressedObject_ = nullptr;
      if (click) SelectObject(object);
      if (hit)
        if (auto* t = Target(object)) t->OnMouseUp3D();
    }
  } else {
    // The old object is left before the new one is entered, so the two hovers never overlap here.
    if (previous) LeaveObject(previous);
    CurrentMouseHit = object;
    EnterOnObject(object);
  }
}

void CameraScript::UpdateTouchRay() {
  if (app::Config::experienceScript.InExperienceLoading()) return;
  auto* cam = sceneObject()->GetComponentInChildren<engine::Camera>();
  engine::SceneObject* previous = CurrentTouchHit.get();
  engine::SceneObject* object = nullptr;
  engine::Touch touch;
  // With no camera or no finger down, object stays null, and the branch below ends the hover.
  if (cam && engine::Input::touchCount() > 0) {
    touch = engine::Input::GetTouch(0);
    engine::RaycastHit hit;
    const engine::Vector3 at(touch.position.x, touch.position.y, 0);
    if (engine::Physics::Raycast(cam->ScreenPointToRay(at), hit, 100)) object = hit.sceneObject();
  }
  if (!object) {
    if (previous) LeaveObject(previous);
    CurrentTouchHit = nullptr;
  } else if (object == previous) {
    // A touch first enters the object; the click comes in a later frame, when the finger lifts
    // while still over it.
    if (touch.phase == engine::TouchPhase::Ended) ClickOnObject(object, false, true);
  } else {
    if (previous) LeaveObject(previous);
    CurrentTouchHit = object;
    EnterOnObject(object);
  }
}

void CameraScript::UpdateLook() {
  DeviceSettings& profile = DeviceSettings::Current();
  if (profile.TouchSupported()) UpdateTouchRay();
  if (DesktopControllerStandIn::Active()) {
    // The mouse is the controller now: its pointer hovers and clicks, and the view holds still.
    if (CurrentMouseHit) LeaveObject(CurrentMouseHit.get());
    CurrentMouseHit = nullptr;
    pressedObject_ = nullptr;
    moving_ = false;
  } else if (!profile.IsMobile() && !profile.IsVR()) {
    UpdateMouseRay();
    // The view turns only while the button is held: a press and release in one frame (a fast
    // click) reads down and up together and leaves nothing held.
    const bool pressed = engine::Input::GetMouseButtonDown(0);
    if (pressed) moving_ = true;
    if (engine::Input::GetMouseButtonUp(0) || !engine::Input::GetMouseButton(0)) moving_ = false;
    else if (moving_ && !pressed)
      RotateBy(horizontalSpeed * engine::Input::GetAxis("Mouse X"), -(verticalSpeed * engine::Input::GetAxis("Mouse Y")));
  }
  if (profile.TouchSupported() && !engine::XR::enabled()) {
    engine::Vector2 d{0, 0};
    if (engine::Input::touchCount() > 0) {
      const engine::Touch t = engine::Input::GetTouch(0);
      if (t.phase == engine::TouchPhase::Moved) d = t.deltaPosition;
    }
    // The drag is summed because ApplyGyroscope rebuilds the rotation from the sensor each frame
    // and needs the total, while RotateBy takes just this frame's share.
    yRotation += d.x * profile.TouchSpeed();
    if (gyroStarted_ && engine::Input::gyroEnabled()) ApplyGyroscope();
    else RotateBy(d.x * profile.TouchSpeed(), -(d.y * profile.TouchSpeed()));
  }
}

float CameraScript::CamRotation() const {
  const engine::Transform* rig = CameraRig ? &CameraRig->transform() : transform().parent();
  // In mobile VR the headset turns the camera itself and the rig is reset to identity, so the yaw
  // has to come from the camera.
  if (DeviceSettings::Current().IsMobileVR() || !rig) return transform().eulerAngles().y;
  return rig->eulerAngles().y;
}

void CameraScript::SetCursorColor(const engine::Color& color) {
  // Both pointers are cast to the shared base so that one expression can choose. The chosen
  // handler is null until Start has built it, and the call then does nothing.
  AbstractGazeInteractionHandler* h = app::Config::InExperience()
                                          ? static_cast<AbstractGazeInteractionHandler*>(physicsGaze_.get())
                                          : static_cast<AbstractGazeInteractionHandler*>(graphicGaze_.get());
  if (h) h->SetCursorColor(color);
}

void CameraScript::InitCursorColor() {
  AbstractGazeInteractionHandler* h = app::Config::InExperience()
                                          ? static_cast<AbstractGazeInteractionHandler*>(physicsGaze_.get())
                                          : static_cast<AbstractGazeInteractionHandler*>(graphicGaze_.get());
  if (h) h->InitCursorColor();
}

void CameraScript::EnterMobileVR() {
  if (auto* e = engine::Engine::Current()) e->targetFrameRate = 60;
  // Has to be read before the container and rig are reset, since both change the rig's world yaw.
  // A yaw of 120 turns the container by 30 from its initial rotation.
  const float rigYaw = CameraRig ? CameraRig->transform().eulerAngles().y : 0;
  ResetCameraContainer();
  // The learner keeps facing the same way once the headset turns the camera.
  if (cameraContainer) cameraContainer->transform().Rotate(engine::Vector3(0, 1, 0), rigYaw - 90, engine::Space::Self);
  if (CameraRig) CameraRig->transform().set_localRotation(engine::Quaternion::identity());
  transform().set_localRotation(engine::Quaternion::identity());
  // The tilt is gone with the rig's rotation; a stale pitch_ would make RotateBy clamp against the
  // wrong angle.
  pitch_ = 0;
  DeviceSettings::Current().set_IsMobileVR(true);
}

void CameraScript::ExitMobileVR() {
  // Unlike on entry, no yaw is carried over: the view returns to the container's initial rotation.
  ResetCameraContainer();
  if (CameraRig) CameraRig->transform().set_localRotation(engine::Quaternion::identity());
  transform().set_localRotation(engine::Quaternion::identity());
  pitch_ = 0;
  DeviceSettings::Current().set_IsMobileVR(false);
}

void DisablePositionalTracking::Start() {
  initialPosition = transform().localPosition();
  // With no object to follow, the component switches itself off.
  if (!cameraObject) set_enabled(false);
}

void DisablePositionalTracking::Update() {
  // Keeps the sum of the two local positions at initialPosition. From (0, 1, 0), a tracked offset
  // of (0.2, 0, 0) gives (-0.2, 1, 0), which cancels the movement.
  if (cameraObject) transform().set_localPosition(initialPosition - cameraObject->transform().localPosition());
}

}  // namespace devices
