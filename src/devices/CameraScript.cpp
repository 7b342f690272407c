#include "devices/CameraScript.h"

#include "devices/DeviceSettings.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"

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
}

float CameraScript::CamRotation() const {
  const engine::Transform* rig = transform().parent();
  if (DeviceSettings::Current().IsMobileVR() || !rig) return transform().eulerAngles().y;
  return rig->eulerAngles().y;
}

void CameraScript::SetCursorColor(const engine::Color& color) { cursorColor_ = color; }

void CameraScript::InitCursorColor() { cursorColor_ = kDefaultCursor; }

void CameraScript::EnterMobileVR() { DeviceSettings::Current().set_IsMobileVR(true); }

void CameraScript::ExitMobileVR() { DeviceSettings::Current().set_IsMobileVR(false); }

}  // namespace devices
