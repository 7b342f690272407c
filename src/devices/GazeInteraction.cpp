#include "devices/GazeInteraction.h"

#include "engine/core/Time.h"
#include "engine/physics/Physics.h"

namespace devices {

void AbstractGazeInteractionHandler::GazeRaycastEnter(engine::SceneObject* object) {
  gazeState_ = GazeStateEnum::Entered;
  current_ = object;
  ResetTimer();
  OnRaycastEnter(object);
}

namespace {
// Frame times add up with rounding: 72 frames of 1/60 s are the full dwell.
constexpr float kElapsed = 1e-4f;
}  // namespace

void AbstractGazeInteractionHandler::GazeRaycastStay(float deltaTime) {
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
  engine::SceneObject* object = current_.get();
  current_ = nullptr;
  if (object) OnRaycastLeave(object);
}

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
  if (isLoading && isLoading()) return;
  engine::RaycastHit hit;
  engine::SceneObject* object = nullptr;
  if (engine::Physics::Raycast(camera.position(), camera.forward(), hit, MaxDistance)) object = hit.sceneObject();
  GazeHit(object, engine::Time::deltaTime());
}

}  // namespace devices
