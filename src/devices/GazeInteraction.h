#pragma once
// The gaze dwell: looking at one object for TimingBeforeGazeClick seconds clicks it once; every
// later frame on it is a drag; looking elsewhere starts over. PhysicsGazeInteractionHandler casts
// the gaze ray at the 3D content of an experience; GraphicGazeInteractionHandler at the world-space
// UI of the menus, where a continued look after the click scrolls. Main thread only.
#include <functional>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Color.h"
#include "engine/ui/EventData.h"

namespace engine {
class Camera;
class EventSystem;
}  // namespace engine

namespace devices {

class PointerScript;
class WaveInputModuleManager;

enum class GazeStateEnum { Idle = 0, Entered = 1, Selected = 2 };

class AbstractGazeInteractionHandler {
 public:
  static constexpr float TimingBeforeGazeClick = 1.2f;

  // The dwell ring is the permanent pointer's (none: no ring is shown).
  explicit AbstractGazeInteractionHandler(engine::SceneObject* permanentPointer = nullptr);
  virtual ~AbstractGazeInteractionHandler() = default;
  virtual void HandleGazeRaycast(const engine::Transform& camera) = 0;

  // The dwell steps, run by HandleGazeRaycast.
  void GazeRaycastEnter(engine::SceneObject* object);
  void GazeRaycastStay(float deltaTime);
  void GazeRaycastLeave();
  // One frame's hit (or none): enter, stay, or leave and enter a different object.
  void GazeHit(engine::SceneObject* object, float deltaTime);

  // Full dwell again, the ring restarted.
  void ResetTimer();
  void SetCursorColor(const engine::Color& color);
  void InitCursorColor();
  PointerScript* pointerScript() const { return pointer_.get(); }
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
  engine::Handle<PointerScript> pointer_;
  float gazeHitStayTimer_ = TimingBeforeGazeClick;
  GazeStateEnum gazeState_ = GazeStateEnum::Idle;
};

class PhysicsGazeInteractionHandler : public AbstractGazeInteractionHandler {
 public:
  using Callback = std::function<void(engine::SceneObject*)>;
  using ClickCallback = std::function<void(engine::SceneObject*, bool mouseClick, bool clickUp)>;
  static constexpr float MaxDistance = 100;

  PhysicsGazeInteractionHandler(Callback enter, Callback leave, ClickCallback click,
                                engine::SceneObject* permanentPointer = nullptr)
      : AbstractGazeInteractionHandler(permanentPointer),
        enter_(std::move(enter)),
        leave_(std::move(leave)),
        click_(std::move(click)) {}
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

// The gaze at the menus' world-space UI: a pointer event along the camera's forward, ray-cast
// through the event system; enter, exit and click go to the UI object under it; after the click,
// the hit's movement scrolls (its vertical part 30 times).
class GraphicGazeInteractionHandler : public AbstractGazeInteractionHandler {
 public:
  static constexpr int draggingDistanceMultiplicator = 30;

  GraphicGazeInteractionHandler(engine::EventSystem* eventSystem, engine::Camera* mainCamera, bool isOVR,
                                engine::SceneObject* permanentPointer = nullptr);
  void HandleGazeRaycast(const engine::Transform& camera) override;
  virtual void PerformRaycast(engine::PointerEventData& eventData, std::vector<engine::RaycastResult>& results);
  const engine::PointerEventData* pointerEventData() const { return _pointerEventData.get(); }

 protected:
  void OnRaycastEnter(engine::SceneObject* o) override;
  void OnRaycastLeave(engine::SceneObject* o) override;
  void OnRaycastClick(engine::SceneObject* o) override;
  void OnRaycastDrag(engine::SceneObject* o) override;

  engine::Handle<engine::EventSystem> _eventSystem;
  engine::Handle<engine::Camera> _mainCamera;
  bool _isOVR = false;
  std::unique_ptr<engine::PointerEventData> _pointerEventData;
  engine::Vector3 _lastRaycastHitPosition{0, 0, 0};
  engine::Vector3 _currentRaycastHitPosition{0, 0, 0};
};

// On Vive Wave the headset's input-module manager ray-casts the UI.
class WaveGraphicGazeInteractionHandler : public GraphicGazeInteractionHandler {
 public:
  WaveGraphicGazeInteractionHandler(engine::EventSystem* eventSystem, engine::Camera* mainCamera, bool isOVR,
                                    engine::SceneObject* permanentPointer, WaveInputModuleManager* manager)
      : GraphicGazeInteractionHandler(eventSystem, mainCamera, isOVR, permanentPointer),
        _waveInputModuleManager(manager) {}
  void PerformRaycast(engine::PointerEventData& eventData, std::vector<engine::RaycastResult>& results) override;

 private:
  WaveInputModuleManager* _waveInputModuleManager;
};

}  // namespace devices
