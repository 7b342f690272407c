/*
 * Connects the Oculus rig to the UI and to the tracked devices. Build creates the anchors, the
 * pointers and the handler on the rig; the handler then gives OVRInputModule a cursor and a ray
 * transform, from which the module makes the UI pointer while no experience runs. The handler
 * changes the cursor with the pointing hand and swaps the visible models with hand tracking and
 * hand mode, whose last states it stores. The raycaster scripts decide which raycaster UI hits
 * come from, and the pose drivers move the anchors and the eye.
 */
#include "devices/OculusGlue.h"

#include "common/Config.h"
#include "devices/DeviceSettings.h"
#include "devices/OculusRaycaster.h"
#include "devices/VRControllerScript.h"
#include "devices/VRGoGoScript.h"
#include "devices/VRMagnetScript.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/xr/XR.h"

namespace devices {

namespace {

bool HandModeSetting() {
  auto s = app::Config::settings();
  return s ? s->HandMode : app::PlayerSettings::DefaultHandMode;
}

void Show(engine::SceneObject* o, bool on) {
  if (o) o->SetActive(on);
}

engine::XRInputDevice Node(bool left) {
  return engine::XR::GetDeviceAtXRNode(left ? engine::XRNode::LeftHand : engine::XRNode::RightHand);
}

}  // namespace

void OVRInputModule::Update() {
  auto* system = engine::EventSystem::current();
  if (!system || !rayTransform || app::Config::InExperience()) {
    if (system) system->RemovePointer(PointerId);
    return;
  }
  const bool handTracked = Node(false).isHandTracked() || Node(true).isHandTracked();
  // One tracked hand is enough to choose the hand cursor; if that one is unset, the controller
  // cursor serves, though the press is still read as a pinch.
  VRControllerScript* cursor = handTracked && m_HandTrackingCursor ? m_HandTrackingCursor.get() : m_Cursor.get();
  engine::PointerState state;
  state.ray = engine::Ray(rayTransform->position(), rayTransform->forward());
  state.kind = handTracked ? engine::PointerKind::Hand : engine::PointerKind::ControllerRay;
  // Pressed while the trigger (or a tracked hand's index pinch) of the cursor's hand is held.
  const bool left = cursor && cursor->IsLeftHand();
  state.pressed = handTracked ? Node(left).GetFingerIsPinching(engine::XRFinger::Index)
                              : Node(left).GetButton(engine::XRButton::Trigger);
  system->SetPointer(PointerId, state);
  if (!cursor) return;
  // The bare ray goes first, so the cursor has a direction on frames that hit nothing; a valid hit
  // then adds its end point and normal.
  cursor->SetCursorRay(state.ray);
  if (auto* data = system->GetPointerEventData(PointerId); data && data->pointerCurrentRaycast.isValid())
    cursor->SetCursorStartDest(state.ray.origin, data->pointerCurrentRaycast.worldPosition,
                               data->pointerCurrentRaycast.worldNormal);
}

void OVRInputModule::OnDisable() {
  if (auto* system = engine::EventSystem::current()) system->RemovePointer(PointerId);
}

bool OculusControllerHandler::IsOculusGo() { return engine::XR::deviceModel() == "Oculus Go"; }

VRControllerScript* OculusControllerHandler::PointerBelow(engine::SceneObject* o) {
  return o ? o->GetComponentInChildren<VRControllerScript>(true) : nullptr;
}

VRControllerScript* OculusControllerHandler::Cursor(bool left) const {
  if (IsOculusGo()) return PointerBelow(left ? OculusGoLeftController.get() : OculusGoRightController.get());
  return PointerBelow(left ? OculusQuestLeftController.get() : OculusQuestRightController.get());
}

OVRInputModule* OculusControllerHandler::inputModule() const {
  return EventSystem ? EventSystem->GetComponent<OVRInputModule>() : nullptr;
}

void OculusControllerHandler::Start() {
  Initialize();
  Show(HandTrackingGoGoLeftModel.get(), false);
  Show(HandTrackingGoGoRightModel.get(), false);
}

void OculusControllerHandler::Initialize() {
  OVRInputModule* module = inputModule();
  // A second call reuses the module, as a new one is added just when the event system object has
  // none. Without an event system object nothing is set up.
  if (!module && EventSystem) module = EventSystem->AddComponent<OVRInputModule>();
  if (!module) return;
  module->set_enabled(true);
  handedness = Handedness::RightHanded;
  if (DeviceSettings::Current().IsDesktop()) {
    module->m_Cursor = PointerBelow(OpenVRController.get());
  } else {
    module->m_Cursor = Cursor(false);
    module->m_HandTrackingCursor = PointerBelow(HandTrackingMagnetRightModel.get());
  }
  module->rayTransform = RightRayTransform;
  if (GUICanvas)
    if (auto* raycaster = GUICanvas->GetComponentInChildren<OVRRaycaster>(true)) raycaster->set_enabled(true);
}

void OculusControllerHandler::Update() {
  // Hand mode follows the experience: on when one runs, off when it ends.
  if (const bool inExperience = app::Config::InExperience(); inExperience != sawExperience_) {
    sawExperience_ = inExperience;
    // For a Quest profile this call ends up in ActivateHandsIfNeeded or its counterpart below,
    // after a search for the rig by name; the Go controls leave it empty.
    IControls& controls = DeviceSettings::Current().Controls();
    if (inExperience) controls.ActivateHandTracking();
    else controls.DeactivateHandTracking();
  }
  CheckHandedness();
  CheckHandTracking();
}

void OculusControllerHandler::CheckHandedness() {
  DeviceSettings& profile = DeviceSettings::Current();
  if (!profile.IsVR()) return;
  // Left-handed only with a left controller alone: a desktop headset (whose profile does not
  // count two controllers) with both in hand points with the right one, as its trigger presses.
  const bool leftAlone = Node(true).isValid() && !Node(false).isValid();
  const Handedness now =
      leftAlone && profile.NumberControllers() != 2 ? Handedness::LeftHanded : Handedness::RightHanded;
  if (now == handedness) return;
  handedness = now;
  const bool left = now == Handedness::LeftHanded;
  OVRInputModule* module = inputModule();
  if (!module) return;
  // The desktop's cursor stays the desktop-VR pointer whatever the hand.
  module->m_Cursor = profile.IsDesktop() ? PointerBelow(OpenVRController.get()) : Cursor(left);
  module->m_HandTrackingCursor =
      PointerBelow(left ? HandTrackingMagnetLeftModel.get() : HandTrackingMagnetRightModel.get());
  module->rayTransform = left ? LeftRayTransform : RightRayTransform;
}

// Swaps the controller set for the tracked-hand set on a change of tracking and keeps the kind in
// step with gogoHandsActivated. In an experience with hand mode on, losing tracking shows HandLeft
// and HandRight; with the flag off, the Quest controllers return.
void OculusControllerHandler::CheckHandTracking() {
  const bool enabled = XRHands::HandTrackingEnabled();
  if (enabled == handTrackingPreviouslyEnabled) return;
  handTrackingPreviouslyEnabled = enabled;
  if (enabled) {
    Show(HandLeft.get(), false);
    Show(HandRight.get(), false);
    Show(OculusQuestLeftController.get(), false);
    Show(OculusQuestRightController.get(), false);
    Show(HandTrackingGoGoLeftModel.get(), gogoHandsActivated);
    Show(HandTrackingGoGoRightModel.get(), gogoHandsActivated);
    Show(HandTrackingMagnetLeftModel.get(), !gogoHandsActivated);
    Show(HandTrackingMagnetRightModel.get(), !gogoHandsActivated);
  } else {
    Show(HandLeft.get(), gogoHandsActivated);
    Show(HandRight.get(), gogoHandsActivated);
    Show(OculusQuestLeftController.get(), !gogoHandsActivated);
    Show(OculusQuestRightController.get(), !gogoHandsActivated);
    Show(HandTrackingGoGoLeftModel.get(), false);
    Show(HandTrackingGoGoRightModel.get(), false);
    Show(HandTrackingMagnetLeftModel.get(), false);
    Show(HandTrackingMagnetRightModel.get(), false);
  }
}

// Does nothing when the setting is off, leaving gogoHandsActivated as it was. Otherwise it swaps
// the models of the current tracking state and sets the flag, so that a later tracking change
// picks the GoGo kind too.
void OculusControllerHandler::ActivateHandsIfNeeded() {
  if (!HandModeSetting()) return;
  if (XRHands::HandTrackingEnabled()) {
    Show(HandTrackingGoGoLeftModel.get(), true);
    Show(HandTrackingGoGoRightModel.get(), true);
    Show(HandTrackingMagnetLeftModel.get(), false);
    Show(HandTrackingMagnetRightModel.get(), false);
  } else {
    Show(HandLeft.get(), true);
    Show(HandRight.get(), true);
    Show(OculusQuestLeftController.get(), false);
    Show(OculusQuestRightController.get(), false);
  }
  gogoHandsActivated = true;
}

void OculusControllerHandler::DeactivateHandsIfNeeded() {
  if (!HandModeSetting()) return;
  if (XRHands::HandTrackingEnabled()) {
    Show(HandTrackingGoGoLeftModel.get(), false);
    Show(HandTrackingGoGoRightModel.get(), false);
    Show(HandTrackingMagnetLeftModel.get(), true);
    Show(HandTrackingMagnetRightModel.get(), true);
  } else {
    Show(HandLeft.get(), false);
    Show(HandRight.get(), false);
    Show(OculusQuestLeftController.get(), true);
    Show(OculusQuestRightController.get(), true);
  }
  gogoHandsActivated = false;
}

// Flat and Pico profiles keep the plain raycaster. For other VR profiles it is switched off, and
// with the Oculus kit _oVRRaycaster takes over, so that UI hits do not come from both.
void EnableRightRaycasterScript::Awake() {
  DeviceSettings& profile = DeviceSettings::Current();
  if (!profile.IsVR() || profile.VRSupportKit() == DeviceSettings::VRSupportKitEnum::Pico) return;
  if (_graphicRaycaster) _graphicRaycaster->set_enabled(false);
  if (profile.VRSupportKit() == DeviceSettings::VRSupportKitEnum::Oculus && _oVRRaycaster) {
    _oVRRaycaster->blockingObjects = engine::GraphicRaycaster::BlockingObjects::All;
    _oVRRaycaster->set_enabled(true);
  }
}

// Has to run after the list exists, since it searches the dropdown's direct children for it by
// name and returns with nothing changed when it is not there.
void VRDropdownSupport::OnDropDownOpen() {
  DeviceSettings& profile = DeviceSettings::Current();
  if (!profile.IsVR() || profile.VRSupportKit() == DeviceSettings::VRSupportKitEnum::Pico || !DropDown) return;
  engine::SceneObject* list = nullptr;
  for (engine::Transform* c : DropDown->transform().children())
    if (c->sceneObject()->name == "Dropdown List") list = c->sceneObject();
  if (!list) return;
  // Reaches the open list too, as it is a child of the dropdown. An OVRRaycaster is a
  // GraphicRaycaster as well, so the cast is needed to leave it on.
  for (auto* raycaster : DropDown->sceneObject()->GetComponentsInChildren<engine::GraphicRaycaster>(true))
    if (!dynamic_cast<OVRRaycaster*>(raycaster)) raycaster->set_enabled(false);
  if (profile.VRSupportKit() != DeviceSettings::VRSupportKitEnum::Oculus) return;
  auto* raycaster = list->GetComponent<OVRRaycaster>();
  if (!raycaster) raycaster = list->AddComponent<OVRRaycaster>();
  raycaster->sortOrder = ListSortOrder;
  raycaster->blockingObjects = engine::GraphicRaycaster::BlockingObjects::All;
  raycaster->set_enabled(true);
}

// Moves the object to the pointer pose of its device, local to its parent. While the device is not
// valid the last pose stays, so an anchor does not jump to the rig's origin.
void TrackedNodeDriver::Update() {
  auto device = engine::XR::GetDeviceAtXRNode(static_cast<engine::XRNode>(node));
  if (!device.isValid()) return;
  const engine::XRPose pose = device.pointerPose();
  transform().set_localPosition(pose.position);
  transform().set_localRotation(pose.rotation);
}

// Must happen before the first Follow, which overwrites the local pose; this is the only record of
// where the eye belongs without a headset.
void HeadPoseDriver::Awake() {
  restPosition_ = transform().localPosition();
  restRotation_ = transform().localRotation();
}

void HeadPoseDriver::OnEnable() {
  engine::Engine* engine = engine::Engine::Current();
  // A non-zero hook_ means Follow is registered already, and a second hook would run it twice per
  // poll.
  if (!engine || hook_) return;
  // The hook captures a handle and tests it on each poll instead of holding a bare this, in case
  // the component goes before the hook does.
  engine::Handle<HeadPoseDriver> self = this;
  hook_ = engine->AddPollHook([self] {
    if (self) self->Follow();
  });
}

void HeadPoseDriver::OnDisable() {
  if (engine::Engine* engine = engine::Engine::Current(); engine && hook_) engine->RemoveHook(hook_);
  // Cleared even without an engine, or the next OnEnable would take the old number for a live hook
  // and not register.
  hook_ = 0;
}

// Copies the head pose while a headset is valid. following_ limits the way back to a single time
// after the headset goes: later polls leave the transform alone, so other code can move the eye in
// the flat view.
void HeadPoseDriver::Follow() {
  auto head = engine::XR::GetDeviceAtXRNode(engine::XRNode::Head);
  if (head.isValid()) {
    const engine::XRPose pose = head.pose();
    transform().set_localPosition(pose.position);
    transform().set_localRotation(pose.rotation);
    following_ = true;
  } else if (following_) {
    // The headset went: back to the flat view's eye.
    transform().set_localPosition(restPosition_);
    transform().set_localRotation(restRotation_);
    following_ = false;
  }
}

namespace OculusRig {

namespace {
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

// Returns null without a rig or on a profile that is neither VR nor desktop. Otherwise the
// pointers for all kits are made up front, and the handler later shows and hides them instead of
// creating more. On a Quest both desktop and go are false, so the two OculusQuest pointers start
// active and the rest inactive.
OculusControllerHandler* Build(engine::SceneObject* rig, engine::SceneObject* guiCanvas,
                               engine::SceneObject* eventSystem, std::shared_ptr<GazeStatusHandler> gaze) {
  DeviceSettings& profile = DeviceSettings::Current();
  if (!rig || !(profile.IsVR() || profile.IsDesktop())) return nullptr;
  using T = VRControllerTypeEnum;
  const bool desktop = profile.IsDesktop();
  const bool go = OculusControllerHandler::IsOculusGo();
  auto anchor = [&](const char* name, engine::XRNode node) {
    auto* a = engine::SceneObject::Create(name, &rig->transform());
    a->AddComponent<TrackedNodeDriver>()->node = static_cast<int>(node);
    return &a->transform();
  };
  // An eye that already has a driver keeps it, so its pose is not driven twice.
  for (engine::Transform* child : rig->transform().children())
    if (child->sceneObject()->name == "CenterEyeAnchor" && !child->sceneObject()->GetComponent<HeadPoseDriver>())
      child->sceneObject()->AddComponent<HeadPoseDriver>();
  engine::Transform* left = anchor("LeftHandAnchor", engine::XRNode::LeftHand);
  engine::Transform* right = anchor("RightHandAnchor", engine::XRNode::RightHand);
  auto* handler = rig->AddComponent<OculusControllerHandler>();
  handler->set_enabled(false);  // starts once its references are in place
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
  // The GoGo pointers hang on the rig, not on the hand anchors, so they do not inherit the
  // anchors' tracked pose.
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
  handler->LeftRayTransform = left;
  handler->RightRayTransform = right;
  handler->GUICanvas = guiCanvas;
  handler->EventSystem = eventSystem;
  // Comes last because Start runs Initialize, which reads the event system, the canvas, the ray
  // transform and the pointers; with the event system still unset, the module would get no cursor
  // and no ray.
  handler->set_enabled(true);
  return handler;
}

}  // namespace OculusRig

}  // namespace devices
