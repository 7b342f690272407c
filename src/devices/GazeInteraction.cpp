/*
 * Turns a gaze ray cast once per frame into enter, stay, click, drag and leave steps.
 * HandleGazeRaycast finds the object looked at and passes it to GazeHit, which compares it with
 * the object held from the frame before and picks the step. The steps keep the state and the
 * countdown and call the OnRaycast hooks of the subclass. The graphic handler builds a new pointer
 * event before its cast, because its hooks deliver that same event to the UI object.
 */
#include "devices/GazeInteraction.h"

#include "devices/OculusRaycaster.h"
#include "devices/PointerScript.h"
#include "devices/WaveGlue.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/ExecuteEvents.h"

namespace devices {

// The pointer gets the same 1.2 s as the countdown, so both run on one duration. Without a pointer
// object, or without a PointerScript on it, the dwell still works and the pointer calls are
// skipped.
AbstractGazeInteractionHandler::AbstractGazeInteractionHandler(engine::SceneObject* permanentPointer) {
  if (permanentPointer) pointer_ = permanentPointer->GetComponent<PointerScript>();
  if (pointer_) pointer_->Init(TimingBeforeGazeClick);
}

void AbstractGazeInteractionHandler::ResetTimer() {
  gazeHitStayTimer_ = TimingBeforeGazeClick;
  if (pointer_) pointer_->OnClick();
}

void AbstractGazeInteractionHandler::SetCursorColor(const engine::Color& color) {
  if (pointer_) pointer_->SetCursorColor(color);
}

void AbstractGazeInteractionHandler::InitCursorColor() {
  if (pointer_) pointer_->InitCursorColor();
}

void AbstractGazeInteractionHandler::GazeRaycastEnter(engine::SceneObject* object) {
  gazeState_ = GazeStateEnum::Entered;
  current_ = object;
  ResetTimer();
  OnRaycastEnter(object);
  if (pointer_) pointer_->SwitchPointerToSelectionMode();
}

namespace {
// Frame times add up with rounding: 72 frames of 1/60 s are the full dwell.
constexpr float kElapsed = 1e-4f;
}  // namespace

void AbstractGazeInteractionHandler::GazeRaycastStay(float deltaTime) {
  // The enter frame takes nothing off, so at 60 frames a second the click falls on the 72nd stay
  // after it. From then on the timer is left alone and later frames pass straight through to the
  // drag.
  if (gazeHitStayTimer_ > kElapsed) gazeHitStayTimer_ -= deltaTime;
  if (gazeHitStayTimer_ > kElapsed) return;
  engine::SceneObject* object = current_.get();
  if (!object) return;
  if (gazeState_ == GazeStateEnum::Selected) {
    OnRaycastDrag(object);
  } else {
    gazeState_ = GazeStateEnum::Selected;
    OnRaycastClick(object);
  }
}

void AbstractGazeInteractionHandler::GazeRaycastLeave() {
  gazeState_ = GazeStateEnum::Idle;
  ResetTimer();
  // The object is taken out and current_ cleared before the hook runs, so the hook already finds
  // the handler idle. With nothing held, only the timer and the pointer are reset.
  engine::SceneObject* object = current_.get();
  current_ = nullptr;
  if (object) OnRaycastLeave(object);
  if (pointer_) pointer_->SwitchPointerToWaitingMode();
}

// An empty current_ leads to a new entry even when the state is not idle, so an object that has
// vanished gets no leave call. Moving from object A to object B runs the leave for A and the enter
// for B in the same frame, with the countdown back at 1.2 s.
void AbstractGazeInteractionHandler::GazeHit(engine::SceneObject* object, float deltaTime) {
  if (!object) {
    GazeRaycastLeave();
  } else if (gazeState_ == GazeStateEnum::Idle || !current_) {
    GazeRaycastEnter(object);
  } else if (object == current_.get()) {
    GazeRaycastStay(deltaTime);
  } else {
    GazeRaycastLeave();
    GazeRaycastEnter(object);
  }
}

void PhysicsGazeInteractionHandler::HandleGazeRaycast(const engine::Transform& camera) {
  // Loading freezes the dwell rather than resetting it: no leave is sent and the countdown keeps
  // its value.
  if (isLoading && isLoading()) return;
  engine::RaycastHit hit;
  engine::SceneObject* object = nullptr;
  if (engine::Physics::Raycast(camera.position(), camera.forward(), hit, MaxDistance)) object = hit.sceneObject();
  GazeHit(object, engine::Time::deltaTime());
}

}  // namespace devices

namespace devices {

GraphicGazeInteractionHandler::GraphicGazeInteractionHandler(engine::EventSystem* eventSystem,
                                                             engine::Camera* mainCamera, bool isOVR,
                                                             engine::SceneObject* permanentPointer)
    : AbstractGazeInteractionHandler(permanentPointer), _eventSystem(eventSystem), _mainCamera(mainCamera),
      _isOVR(isOVR) {}

void GraphicGazeInteractionHandler::PerformRaycast(engine::PointerEventData& eventData,
                                                   std::vector<engine::RaycastResult>& results) {
  if (_eventSystem) _eventSystem->RaycastAll(eventData, results);
}

void WaveGraphicGazeInteractionHandler::PerformRaycast(engine::PointerEventData& eventData,
                                                       std::vector<engine::RaycastResult>& results) {
  if (_waveInputModuleManager) _waveInputModuleManager->RaycastAll(eventData, results);
  else GraphicGazeInteractionHandler::PerformRaycast(eventData, results);
}

namespace {
// The object that takes pointer-enter at or above the hit, unless only the canvas's Oculus ray
// caster does (bare canvas counts as nothing).
engine::SceneObject* EnterTarget(engine::SceneObject* hit) {
  // Climbs from the hit, passing over inactive objects and disabled or dying components. The first
  // enter handler met decides: an OVRRaycaster ends the search with nothing, even if a parent
  // further up has a handler of its own.
  for (engine::SceneObject* o = hit; o; o = o->parentObject()) {
    if (!o->activeInHierarchy()) continue;
    for (auto& c : o->components()) {
      if (c->destroyRequested() || !c->isActiveAndEnabled()) continue;
      if (!dynamic_cast<engine::IPointerEnterHandler*>(c.get())) continue;
      if (dynamic_cast<OVRRaycaster*>(c.get())) return nullptr;
      return o;
    }
  }
  return nullptr;
}
}  // namespace

void GraphicGazeInteractionHandler::HandleGazeRaycast(const engine::Transform& camera) {
  auto data = std::make_unique<engine::PointerEventData>(_eventSystem.get());
  data->kind = engine::PointerKind::Gaze;
  data->pointerId = -3;
  data->worldRay = engine::Ray(camera.position(), camera.forward());
  // Before the cast these two fields carry the ray's origin and direction, not a hit.
  data->pointerCurrentRaycast.worldPosition = camera.position();
  data->pointerCurrentRaycast.worldNormal = camera.forward();
  if (_mainCamera) {
    const engine::Vector3 centre = _mainCamera->ViewportToScreenPoint({0.5f, 0.5f, 0});
    data->position = {centre.x, centre.y};
  }
  data->dragging = false;
  data->scrollDelta = {0, 0};
  data->button = engine::InputButton::Left;
  data->useDragThreshold = false;
  _pointerEventData = std::move(data);

  std::vector<engine::RaycastResult> results;
  PerformRaycast(*_pointerEventData, results);
  if (results.empty()) {
    GazeRaycastLeave();
    return;
  }
  _lastRaycastHitPosition = _currentRaycastHitPosition;
  _currentRaycastHitPosition = results.front().worldPosition;
  engine::SceneObject* target = EnterTarget(results.front().object.get());
  if (target) {
    GazeHit(target, engine::Time::deltaTime());
  } else if (state() != GazeStateEnum::Idle) {
    GazeRaycastLeave();
  }
}

void GraphicGazeInteractionHandler::OnRaycastEnter(engine::SceneObject* o) {
  if (_pointerEventData) engine::ExecuteEvents::Execute<engine::IPointerEnterHandler>(o, *_pointerEventData);
}

void GraphicGazeInteractionHandler::OnRaycastLeave(engine::SceneObject* o) {
  if (_pointerEventData) engine::ExecuteEvents::Execute<engine::IPointerExitHandler>(o, *_pointerEventData);
}

void GraphicGazeInteractionHandler::OnRaycastClick(engine::SceneObject* o) {
  if (_pointerEventData) engine::ExecuteEvents::Execute<engine::IPointerClickHandler>(o, *_pointerEventData);
}

void GraphicGazeInteractionHandler::OnRaycastDrag(engine::SceneObject* o) {
  if (!_pointerEventData) return;
  _pointerEventData->dragging = true;
  engine::Vector2 delta{0, 0};
  // An all-zero last position stands for no earlier hit and gives no scroll. Going from (1, 2, 3)
  // to (1.01, 2.02, 3) gives (0.01, 0.6): the vertical 0.02 times 30, with depth ignored.
  if (!(_lastRaycastHitPosition == engine::Vector3(0, 0, 0))) {
    const engine::Vector3 move = _currentRaycastHitPosition - _lastRaycastHitPosition;
    delta = {move.x, move.y * draggingDistanceMultiplicator};
  }
  _pointerEventData->scrollDelta = delta;
  engine::ExecuteEvents::ExecuteHierarchy<engine::IScrollHandler>(o, *_pointerEventData);
}

}  // namespace devices
