/*
 * Builds the hand part of the Oculus rig in code and hands the result to one handler. The two
 * tracked anchors come first, because pointers and UI rays hang on them; then the pointer objects
 * are created with their starting active states and stored in the handler, which is switched on
 * last. Anchors and handler are added without looking for earlier ones, so Build is meant to run
 * once per rig.
 */
#include "devices/OculusGlue.h"

#include "devices/DesktopController.h"
#include "devices/DeviceSettings.h"
#include "devices/VRControllerScript.h"
#include "devices/VRGoGoScript.h"
#include "devices/VRMagnetScript.h"
#include "engine/core/SceneObject.h"
#include "engine/xr/XR.h"

namespace devices {

namespace OculusRig {

namespace {
// Type and gaze handler are set before the object gets its starting active state. The component is
// returned rather than the object, so callers go through sceneObject() to fill the handler's
// fields.
template <typename T>
T* AddPointer(engine::Transform* anchor, const char* name, VRControllerTypeEnum type,
              const std::shared_ptr<GazeStatusHandler>& gaze, bool active) {
  auto* o = engine::SceneObject::Create(name, anchor);
  auto* p = o->AddComponent<T>();
  p->type = type;
  p->_gazeStatusHandler = gaze;
  o->SetActive(active);
  return p;
}
}  // namespace

OculusControllerHandler* Build(engine::SceneObject* rig, engine::SceneObject* guiCanvas,
                               engine::SceneObject* eventSystem, std::shared_ptr<GazeStatusHandler> gaze) {
  DeviceSettings& profile = DeviceSettings::Current();
  // Callers must expect null here; nothing has been added to the rig at this point.
  if (!rig || !(profile.IsVR() || profile.IsDesktop())) return nullptr;
  using T = VRControllerTypeEnum;
  const bool desktop = profile.IsDesktop();
  const bool go = OculusControllerHandler::IsOculusGo();
  // On a flat desktop the mouse stands in for the right controller while an experience is edited;
  // its hook comes first, so the frame's XR sample sees this frame's view and cursor.
  if (desktop && !rig->GetComponent<DesktopControllerStandIn>()) rig->AddComponent<DesktopControllerStandIn>();
  auto anchor = [&](const char* name, engine::XRNode node) {
    auto* a = engine::SceneObject::Create(name, &rig->transform());
    a->AddComponent<TrackedNodeDriver>()->node = static_cast<int>(node);
    return &a->transform();
  };
  for (engine::Transform* child : rig->transform().children())
    if (child->sceneObject()->name == "CenterEyeAnchor" && !child->sceneObject()->GetComponent<HeadPoseDriver>())
      child->sceneObject()->AddComponent<HeadPoseDriver>();
  engine::Transform* left = anchor("LeftHandAnchor", engine::XRNode::LeftHand);
  engine::Transform* right = anchor("RightHandAnchor", engine::XRNode::RightHand);
  auto* handler = rig->AddComponent<OculusControllerHandler>();
  handler->set_enabled(false);  // starts once its references are in place
  // Starting states: off the desktop, a headset that is not a Go has both Quest pointers on and
  // the Go and OpenVR ones off, while a Go has the two pairs the other way round. On the desktop
  // the Quest pointers start off and the OpenVR one on.
  handler->OculusQuestLeftController =
      AddPointer<VRMagnetControllerScript>(left, "OculusQuestLeftController", T::OculusQuestLeft, gaze, !desktop && !go)
          ->sceneObject();
  handler->OculusQuestRightController =
      AddPointer<VRMagnetControllerScript>(right, "OculusQuestRightController", T::OculusQuestRight, gaze, !desktop && !go)
          ->sceneObject();
  handler->OculusGoLeftController =
      AddPointer<VRMagnetControllerScript>(left, "OculusGoLeftController", T::OculusGoLeft, gaze, go)->sceneObject();
  handler->OculusGoRightController =
      AddPointer<VRMagnetControllerScript>(right, "OculusGoRightController", T::OculusGoRight, gaze, go)->sceneObject();
  // The Go-Go pointers hang on the rig itself, so no anchor's tracked pose reaches them through
  // their parent; the magnet pointers sit under an anchor and do inherit it.
  handler->HandLeft = AddPointer<VRGoGoControllerScript>(&rig->transform(), "HandLeft", T::HandLeft, gaze, false)->sceneObject();
  handler->HandRight = AddPointer<VRGoGoControllerScript>(&rig->transform(), "HandRight", T::HandRight, gaze, false)->sceneObject();
  handler->HandTrackingMagnetLeftModel =
      AddPointer<VRMagnetHandScript>(left, "HandTrackingMagnetLeft", T::HandTrackingLeft, gaze, false)->sceneObject();
  handler->HandTrackingMagnetRightModel =
      AddPointer<VRMagnetHandScript>(right, "HandTrackingMagnetRight", T::HandTrackingRight, gaze, false)->sceneObject();
  handler->HandTrackingGoGoLeftModel =
      AddPointer<VRGoGoHandScript>(&rig->transform(), "HandTrackingGoGoLeft", T::HandTrackingLeft, gaze, false)->sceneObject();
  handler->HandTrackingGoGoRightModel =
      AddPointer<VRGoGoHandScript>(&rig->transform(), "HandTrackingGoGoRight", T::HandTrackingRight, gaze, false)->sceneObject();
  handler->OpenVRController =
      AddPointer<VRMagnetControllerScript>(right, "OpenVRController", T::OpenVRRight, gaze, desktop)->sceneObject();
  // The rays start from the anchors, not from a pointer object, so they follow the hand whichever
  // pointer is active.
  handler->LeftRayTransform = left;
  handler->RightRayTransform = right;
  handler->GUICanvas = guiCanvas;
  handler->EventSystem = eventSystem;
  handler->set_enabled(true);
  return handler;
}

}  // namespace OculusRig

}  // namespace devices
