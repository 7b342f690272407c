#include "devices/CameraScript.h"

#include <algorithm>

#include "app/Config.h"
#include "player/ExperienceScript.h"
#include "devices/DeviceSettings.h"
#include "devices/IInteractable3D.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/xr/XR.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "telemetry/HeatMap.h"

namespace devices {

namespace {
// "#26D8C6", the gaze pointer's default colour.
constexpr engine::Color kDefaultCursor{38 / 255.0f, 216 / 255.0f, 198 / 255.0f, 1.0f};
}  // namespace

void CameraScript::Awake() {
  cursorColor_ = kDefaultCursor;
  // Made at once so that pop-ups can be placed under it from the first frame.
  engine::SceneObject* children = engine::Instantiate(CameraChildrenTemplate, &transform());
  if (!children) children = engine::SceneObject::Create("CameraChildren", &transform());
  CameraChildren = children;
  if (!CameraRig) CameraRig = transform().parent() ? transform().parent()->sceneObject() : sceneObject();
  MakeContainer();
}

void CameraScript::MakeContainer() {
  if (cameraContainer || !CameraRig) return;
  engine::Transform& rig = CameraRig->transform();
  auto* container = engine::SceneObject::Create("Camera Container", rig.parent());
  container->transform().set_position(rig.position());
  rig.SetParent(&container->transform(), true);
  cameraContainer = container;
}

void CameraScript::ResetCameraContainer() {
  MakeContainer();
  if (cameraContainer) cameraContainer->transform().set_eulerAngles(initialContainerRotation);
}

void CameraScript::RotateBy(float yaw, float pitch) {
  if (!CameraRig) return;
  engine::Transform& rig = CameraRig->transform();
  rig.RotateAround(transform().position(), engine::Vector3(0, 1, 0), yaw);
  const float next = std::clamp(pitch_ + pitch, -MaxPitch, MaxPitch);
  rig.Rotate(engine::Vector3(1, 0, 0), next - pitch_, engine::Space::Self);
  pitch_ = next;
}

void CameraScript::Update() {
  if (!app::Config::InExperience()) return;
  UpdateLook();
  telemetry::GazeHeatMaps::OnCameraFrame(transform().forward());
}

namespace {
IInteractable3D* Target(engine::SceneObject* object) {
  return object ? object->GetComponentInParent<IInteractable3D>() : nullptr;
}
}  // namespace

void CameraScript::EnterOnObject(engine::SceneObject* object) {
  if (auto* t = Target(object)) t->OnPointerEnter3D();
}

void CameraScript::LeaveObject(engine::SceneObject* object) {
  if (auto* t = Target(object)) t->OnPointerLeave3D();
}

void CameraScript::ClickOnObject(engine::SceneObject* object, bool, bool clickUp) {
  CurrentHit = object;
  if (auto* t = Target(object)) t->OnClick3D(clickUp);
}

void CameraScript::UpdateMouseRay() {
  // Nothing of a half-loaded experience is hovered or clicked.
  if (auto* player = app::Config::experienceScript.get(); player && player->InExperienceLoading()) return;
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
    if (engine::Input::GetMouseButtonDown(0)) ClickOnObject(object, true, false);
    if (engine::Input::GetMouseButtonUp(0))
      if (auto* t = Target(object)) t->OnMouseUp3D();
  } else {
    if (previous) LeaveObject(previous);
    CurrentMouseHit = object;
    EnterOnObject(object);
  }
}

void CameraScript::UpdateTouchRay() {
  if (auto* player = app::Config::experienceScript.get(); player && player->InExperienceLoading()) return;
  auto* cam = sceneObject()->GetComponentInChildren<engine::Camera>();
  engine::SceneObject* previous = CurrentTouchHit.get();
  engine::SceneObject* object = nullptr;
  engine::Touch touch;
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
    if (touch.phase == engine::TouchPhase::Ended) ClickOnObject(object, false, true);
  } else {
    if (previous) LeaveObject(previous);
    CurrentTouchHit = object;
    EnterOnObject(object);
  }
}

void CameraScript::UpdateLook() {
  DeviceSettings& profile = DeviceSettings::Current();
  if (!profile.IsMobile() && !profile.IsVR()) {
    UpdateMouseRay();
    if (engine::Input::GetMouseButtonDown(0)) {
      moving_ = true;
    } else if (engine::Input::GetMouseButtonUp(0)) {
      moving_ = false;
    } else if (moving_) {
      RotateBy(horizontalSpeed * engine::Input::GetAxis("Mouse X"), -(verticalSpeed * engine::Input::GetAxis("Mouse Y")));
    }
  }
  if (profile.TouchSupported()) UpdateTouchRay();
  if (profile.TouchSupported() && !engine::XR::enabled()) {
    engine::Vector2 d{0, 0};
    if (engine::Input::touchCount() > 0) {
      const engine::Touch t = engine::Input::GetTouch(0);
      if (t.phase == engine::TouchPhase::Moved) d = t.deltaPosition;
    }
    yRotation += d.x * profile.TouchSpeed();
    RotateBy(d.x * profile.TouchSpeed(), -(d.y * profile.TouchSpeed()));
  }
}

float CameraScript::CamRotation() const {
  const engine::Transform* rig = transform().parent();
  if (DeviceSettings::Current().IsMobileVR() || !rig) return transform().eulerAngles().y;
  return rig->eulerAngles().y;
}

void CameraScript::SetCursorColor(const engine::Color& color) { cursorColor_ = color; }

void CameraScript::InitCursorColor() { cursorColor_ = kDefaultCursor; }

void CameraScript::EnterMobileVR() {
  const float rigYaw = CameraRig ? CameraRig->transform().eulerAngles().y : 0;
  ResetCameraContainer();
  // The learner keeps facing the same way once the headset turns the camera.
  if (cameraContainer) cameraContainer->transform().Rotate(engine::Vector3(0, 1, 0), rigYaw - 90, engine::Space::Self);
  if (CameraRig) CameraRig->transform().set_localRotation(engine::Quaternion::identity());
  transform().set_localRotation(engine::Quaternion::identity());
  pitch_ = 0;
  DeviceSettings::Current().set_IsMobileVR(true);
}

void CameraScript::ExitMobileVR() {
  ResetCameraContainer();
  if (CameraRig) CameraRig->transform().set_localRotation(engine::Quaternion::identity());
  transform().set_localRotation(engine::Quaternion::identity());
  pitch_ = 0;
  DeviceSettings::Current().set_IsMobileVR(false);
}

}  // namespace devices
