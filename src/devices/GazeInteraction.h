#pragma once
// The gaze dwell: looking at one object for TimingBeforeGazeClick seconds clicks it once; every
// later frame on it is a drag; looking elsewhere starts over. PhysicsGazeInteractionHandler casts
// the gaze ray at the 3D content of an experience. Main thread only.
#include <functional>

#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"

namespace devices {

enum class GazeStateEnum { Idle = 0, Entered = 1, Selected = 2 };

class AbstractGazeInteractionHandler {
 public:
  static constexpr float TimingBeforeGazeClick = 1.2f;

  virtual ~AbstractGazeInteractionHandler() = default;
  virtual void HandleGazeRaycast(const engine::Transform& camera) = 0;

  // The dwell steps, run by HandleGazeRaycast.
  void GazeRaycastEnter(engine::SceneObject* object);
  void GazeRaycastStay(float deltaTime);
  void GazeRaycastLeave();
  // One frame's hit (or none): enter, stay, or leave and enter a different object.
  void GazeHit(engine::SceneObject* object, float deltaTime);

  void ResetTimer() { gazeHitStayTimer_ = TimingBeforeGazeClick; }
  GazeStateEnum state() const { return gazeState_; }
  engine::SceneObject* CurrentlyInteractedObject() const { return current_.get(); }
  float gazeHitStayTimer() const { return gazeHitStayTimer_; }

 protected:
  virtual void OnRaycastEnter(engine::SceneObject* object) = 0;
  virtual void OnRaycastLeave(engine::SceneObject* object) = 0;
  virtual void OnRaycastClick(engine::SceneObject* object) = 0;
  virtual void OnRaycastDrag(engine::SceneObject* object) = 0;

 private:
  engine::Handle<engine::SceneObject> current_;
  float gazeHitStayTimer_ = TimingBeforeGazeClick;
  GazeStateEnum gazeState_ = GazeStateEnum::Idle;
};

class PhysicsGazeInteractionHandler : public AbstractGazeInteractionHandler {
 public:
  using Callback = std::function<void(engine::SceneObject*)>;
  using ClickCallback = std::function<void(engine::SceneObject*, bool mouseClick, bool clickUp)>;
  static constexpr float MaxDistance = 100;

  PhysicsGazeInteractionHandler(Callback enter, Callback leave, ClickCallback click)
      : enter_(std::move(enter)), leave_(std::move(leave)), click_(std::move(click)) {}
  // Casts from the camera along its forward; nothing while an experience is loading.
  void HandleGazeRaycast(const engine::Transform& camera) override;
  std::function<bool()> isLoading;

 protected:
  void OnRaycastEnter(engine::SceneObject* o) override { if (enter_) enter_(o); }
  void OnRaycastLeave(engine::SceneObject* o) override { if (leave_) leave_(o); }
  void OnRaycastClick(engine::SceneObject* o) override { if (click_) click_(o, false, true); }
  void OnRaycastDrag(engine::SceneObject*) override {}

 private:
  Callback enter_, leave_;
  ClickCallback click_;
};

}  // namespace devices
