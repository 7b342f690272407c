/*
 * Connects Pico head and controller tracking to scene objects and runs the pointer that hovers,
 * clicks and drags. The loader gives a connected controller its pointer script, PicoDevice copies
 * tracked poses onto transforms, and PicoGuiHelper casts one ray per frame, from the head while
 * the head pointer is active and otherwise from the current controller. Each cast ends in TrackHit
 * or ResetHover, and Click runs after that, because it relies on the hit they leave behind.
 */
#include "devices/PicoGlue.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "common/Config.h"
#include "devices/DeviceSettings.h"
#include "devices/GazeHelper.h"
#include "devices/GazeStatusHandler.h"
#include "devices/VRControllerScript.h"
#include "devices/VRMagnetScript.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/xr/XR.h"

namespace devices {

namespace {

// An object's own status wins over the shared one. The result is a borrowed pointer and GazeOn
// still checks it for null.
GazeStatusHandler* StatusOr(const std::shared_ptr<GazeStatusHandler>& s) {
  return s ? s.get() : GazeHelper::Status();
}

bool GazeOn(const std::shared_ptr<GazeStatusHandler>& s) {
  GazeStatusHandler* status = StatusOr(s);
  return status && status->IsGazeEnabled();
}

engine::XRInputDevice PicoController(int index) {
  return engine::XR::GetDeviceAtXRNode(index == 0 ? engine::XRNode::LeftHand : engine::XRNode::RightHand);
}

}  // namespace

// A pointer script is added the first time a controller is valid and stays after a disconnect.
// While a controller is not valid its object is skipped, so its scale stays as it was.
void MorvelPicoControllerLoader::Update() {
  const engine::Handle<engine::SceneObject> controllers[2] = {Controller0, Controller1};
  for (int i = 0; i < 2; ++i) {
    engine::SceneObject* c = controllers[i].get();
    if (!c || !PicoController(i).isValid()) continue;
    if (!c->GetComponent<VRControllerScript>()) {
      auto* pointer = c->AddComponent<VRMagnetControllerScript>();
      pointer->type = i == 0 ? VRControllerTypeEnum::OculusQuestLeft : VRControllerTypeEnum::OculusQuestRight;
      pointer->_gazeStatusHandler = _gazeStatusHandler;
    }
    // Zero scale hides the model while leaving the object active. Only an exact zero is turned
    // back to one, so a model with another scale keeps it.
    if (GazeOn(_gazeStatusHandler)) c->transform().set_localScale({0, 0, 0});
    else if (c->transform().localScale() == engine::Vector3(0, 0, 0)) c->transform().set_localScale({1, 1, 1});
  }
}

void PicoDevice::Awake() {
  if (deviceType != DeviceType::HMD) return;
  sceneObject()->AddComponent<engine::Camera>();
  for (const char* eye : {"LeftEye", "RightEye", "BothEye"}) engine::SceneObject::Create(eye, &transform());
}

// Any type other than HMD and LeftController reads the right hand. The pose is written as a local
// one, so it moves along with the parent.
void PicoDevice::Update() {
  const engine::XRNode node = deviceType == DeviceType::HMD              ? engine::XRNode::Head
                              : deviceType == DeviceType::LeftController ? engine::XRNode::LeftHand
                                                                         : engine::XRNode::RightHand;
  const engine::XRPose pose = engine::XR::GetDeviceAtXRNode(node).pose();
  devicePos = pose.position;
  deviceRot = pose.rotation;
  transform().set_localPosition(devicePos);
  transform().set_localRotation(deviceRot);
}

// The factors make 0.002 per unit of distance, within limits: a hit at 2 gives 0.004, anything up
// to 1 gives 0.002, and 4 or more gives 0.008.
float PicoGuiHelper::HeadPointerScale(float hitDistance) {
  return std::clamp(hitDistance * 0.008f * 0.25f, 0.002f, 0.008f);
}

engine::SceneObject* PicoGuiHelper::Child(engine::SceneObject* of, const char* name) const {
  if (!of) return nullptr;
  for (engine::Transform* c : of->transform().children())
    if (c->sceneObject()->name == name) return c->sceneObject();
  return nullptr;
}

void PicoGuiHelper::Start() {
  dragLayer_ = engine::LayerMask::NameToLayer(DragLayerName);
  if (isHasController) OnServiceStarted();
  referenceObj = engine::SceneObject::Create("ReferenceObj");
}

void PicoGuiHelper::OnDestroy() {
  if (referenceObj) engine::Destroy(referenceObj.get());
}

void PicoGuiHelper::OnControllerStateChanged() {
  const bool any = PicoController(0).isValid() || PicoController(1).isValid();
  // Bit 1 stands for controller 0 and bit 2 for controller 1, so both together give 3. Update
  // compares this mask with the live one and calls this method when they differ.
  sawConnected_ = (PicoController(0).isValid() ? 1 : 0) | (PicoController(1).isValid() ? 2 : 0);
  if (HeadSetController) HeadSetController->SetActive(!any);
  // The runtime's main hand: the right controller when it is there.
  currentController = PicoController(1).isValid() || !PicoController(0).isValid() ? controller1 : controller0;
}

// atoi gives 0 for text that does not begin with a number, so such a status shows the head pointer
// just as "0" does; "1" hides it.
void PicoGuiHelper::OnControllerStatusChanged(const std::string& status) {
  if (HeadSetController) HeadSetController->SetActive(std::atoi(status.c_str()) == 0);
}

bool PicoGuiHelper::PressedThisFrame() const {
  return PicoController(0).GetButtonDown(engine::XRButton::Trigger) ||
         PicoController(1).GetButtonDown(engine::XRButton::Trigger) || engine::Input::GetMouseButtonDown(0);
}

// After a click noClick holds back the hover material, which would otherwise replace the click
// material on the next frame. ResetHover lifts it once the ray hits nothing.
void PicoGuiHelper::TrackHit(engine::Transform* hit) {
  currentHit = hit;
  engine::SceneObject* hitObject = hit ? hit->sceneObject() : nullptr;
  if (hitObject && hitObject->layer == dragLayer_ && !noClick)
    if (auto* r = hitObject->GetComponent<engine::Renderer>(); r && gazemat) r->set_material(gazemat);
  lastHit = hit;
}

// lastHit is kept so that the object just left can get its normal material back; clearing
// currentHit is what stops Click from acting while the pointer is on nothing.
void PicoGuiHelper::ResetHover() {
  if (lastHit && lastHit->sceneObject()->layer == dragLayer_)
    if (auto* r = lastHit->sceneObject()->GetComponent<engine::Renderer>(); r && normat) r->set_material(normat);
  currentHit = nullptr;
  noClick = false;
}

void PicoGuiHelper::Click() {
  if (lastHit && currentHit && lastHit->sceneObject()->layer == dragLayer_) {
    if (auto* r = lastHit->sceneObject()->GetComponent<engine::Renderer>(); r && clickmat) r->set_material(clickmat);
    noClick = true;
  }
}

void PicoGuiHelper::Update() {
  if (isHasController) {
    const int connected = (PicoController(0).isValid() ? 1 : 0) | (PicoController(1).isValid() ? 2 : 0);
    if (connected != sawConnected_) OnControllerStateChanged();
  }
  engine::SceneObject* controller = currentController.get();
  engine::SceneObject* dot = Child(controller, "dot");
  engine::SceneObject* ray = Child(controller, "ray_LengthAdaptive");
  // The in-headset editor is not part of this build: a running experience is always the player's.
  const bool inEditor = false;
  // Returning here skips the ray cast as well, so nothing is hovered, clicked or dragged in gaze
  // mode or in a running experience.
  if (GazeOn(_gazeStatusHandler) || (app::Config::InExperience() && !inEditor)) {
    if (dot) dot->SetActive(false);
    if (ray) ray->SetActive(false);
    return;
  }
  if (dot) dot->SetActive(true);
  if (ray) ray->SetActive(!inEditor);

  if (HeadSetController && HeadSetController->activeSelf() && head) {
    engine::Transform& pointer = HeadSetController->transform();
    const engine::Vector3 e = head->eulerAngles();
    // Takes the head's pitch and yaw but no roll. It has to come before the direction is computed,
    // since turning the parent also moves the pointer the ray is aimed through.
    if (pointer.parent()) pointer.parent()->set_eulerAngles({e.x, e.y, 0});
    const engine::Vector3 origin = head->position();
    const engine::Vector3 direction = (pointer.position() - origin).normalized();
    engine::RaycastHit hit;
    const bool sight = HeadSetController->name == "SightPointer";
    if (engine::Physics::Raycast(origin, direction.sqrMagnitude() > 0 ? direction : head->forward(), hit)) {
      if (sight) pointer.set_localScale({0.09f, 0.09f, 0.09f});
      TrackHit(hit.transform());
      if (lengthAdaptiveRay) {
        // Pulled back 0.02 towards the head so the pointer sits in front of the surface instead of
        // in it.
        pointer.set_position(hit.point - (hit.point - origin).normalized() * 0.02f);
        const float s = HeadPointerScale(hit.distance);
        pointer.set_localScale({s, s, 1});
      }
    } else {
      if (sight) pointer.set_localScale({0, 0, 0});
      ResetHover();
      if (lengthAdaptiveRay) {
        pointer.set_position(origin + head->forward() * (rayDefaultLength + 0.5f));
        pointer.set_localScale({0.008f, 0.008f, 1});
      }
    }
    if (engine::Input::GetKeyDown(engine::KeyCode::JoystickButton0) || engine::Input::GetMouseButtonDown(0)) Click();
    return;
  }
  if (!controller) return;
  engine::SceneObject* start = Child(controller, "start");
  if (!start || !dot) return;
  const engine::Vector3 origin = start->transform().position();
  // The ray runs from "start" through "dot". Putting the dot on the hit point keeps it on that
  // same line, so the next frame's aim is unchanged. If the two coincide the direction is zero and
  // the frame counts as a miss.
  const engine::Vector3 direction = (dot->transform().position() - origin).normalized();
  engine::RaycastHit hit;
  const bool held = PicoController(0).GetButton(engine::XRButton::Trigger) ||
                    PicoController(1).GetButton(engine::XRButton::Trigger) || engine::Input::GetMouseButton(0);
  if (direction.sqrMagnitude() > 0 && engine::Physics::Raycast(origin, direction, hit)) {
    TrackHit(hit.transform());
    engine::Transform* t = hit.transform();
    if (t->sceneObject()->layer == dragLayer_ && referenceObj) {
      engine::Transform& ref = referenceObj->transform();
      // The press stores the offset from hit point to object, so the object does not jump to the
      // ray. With the object at x 1.0 and the hit at 0.8, disX is 0.2; when the hit moves to 1.1
      // the object goes to 1.3. Its z never changes, and it moves only while the ray still hits
      // it.
      if (PressedThisFrame()) {
        ref.set_position(hit.point);
        disX = t->position().x - hit.point.x;
        disY = t->position().y - hit.point.y;
        dragObj = t;
      } else if (held && dragObj.get() == t) {
        ref.set_position({hit.point.x, hit.point.y, t->position().z});
        t->set_position({ref.position().x + disX, ref.position().y + disY, t->position().z});
      }
    }
    dot->transform().set_position(hit.point);
    if (lengthAdaptiveRay) {
      // Must follow the move above, because it reads the dot's new local z. The size grows with
      // distance: 1.65 gives 0.089, 3.3 and beyond gives 0.178, and below about 0.93 it stays at
      // 0.05.
      const float s = std::clamp(dot->transform().localPosition().z * 0.178f / 3.3f, 0.05f, 0.178f);
      dot->transform().set_localScale({s, s, 1});
    }
  } else {
    ResetHover();
    if (lengthAdaptiveRay) {
      dot->transform().set_localScale({0.178f, 0.178f, 1});
      dot->transform().set_position(controller->transform().position() + controller->transform().forward() * 4.5f);
    }
  }
  // Comes after the cast, so the click material lands on this frame's hit and replaces the hover
  // material just set.
  if (PressedThisFrame()) Click();
}

}  // namespace devices
