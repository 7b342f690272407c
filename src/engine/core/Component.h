#pragma once
// Component: behaviour attached to a SceneObject.
//
// Life cycle and frame order, stated once, here; the rest of the engine relies on it.
//
// Callbacks:
//   - Awake: once, when the component is added to an object active in the hierarchy, or when the
//     object first becomes active. Then OnEnable if the component is enabled.
//   - OnEnable / OnDisable: each time the component becomes enabled-and-active or stops being so
//     (component enabled flag, object SetActive, parent activity, destruction).
//   - Start: once, before the component's first Update, at the start of the first frame in which
//     it is enabled and active. Components created during a frame start at the next frame.
//   - OnApplicationFocus(bool): when the window gains or loses focus (Engine::SetFocus).
//   - OnDestroy: at the end of the frame in which Destroy was called, after OnDisable; children
//     before their parents. Until then the object stays usable but lookups no longer find it.
//
// Frame (Engine::Step), phase by phase; Engine.cpp labels each phase with the same name:
//   1. Poll           input hooks of the platform layer
//   2. Posts          MainThread::Post callbacks posted before the phase began
//   3. NextFrame      callbacks asked for this frame (a task's co_await NextFrame())
//   4. Timers         due task timers in unscaled time (Delay, CancelAfter, time-outs)
//   5. Start          pending Starts
//   6. Update         every enabled, active component in creation order
//   7. Routines       routines whose wait is over
//   8. TimedCalls     due Invoke / InvokeRepeating calls
//   9. TimedDestroys  Destroy(object, delay) that are due (their LateUpdate no longer runs)
//  10. Animators      every enabled Animator evaluates, so each LateUpdate sees this frame's pose
//  11. LateUpdate     every enabled, active component in creation order
//  12. Destroys       deferred destruction: OnDisable, then OnDestroy, children first; owned
//                     tasks are dropped and routines and timed calls stopped before the callbacks
//  13. RoutineSweep   frames of ended or stopped routines are freed
//  14. Render         render hooks
// A callback that throws (in any phase) is reported once through ReportUnhandled; the phase goes
// on with the next callback and the frame completes.
//
// Routines (StartCoroutine) live with their object, not with the enabled flag: they stop when the
// component is destroyed (in phase 12 of the frame in which Destroy was called; until then they
// resume as usual) and at once when the object stops being active in the hierarchy (its own
// SetActive(false) or a parent's). Disabling only the component lets them run on. A routine
// cannot start on an object inactive in the hierarchy (logged; the handle is done).
// Timed calls (Invoke) stop only when the component is destroyed.
// Tasks bound with co_await OwnedBy(this) are dropped when the component is destroyed (Task.h).
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Task.h"

namespace engine {

class SceneObject;
class Transform;

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  SceneObject* sceneObject() const { return owner_; }
  Transform& transform() const;
  const std::string& name() const;

  bool enabled() const { return enabled_; }
  void set_enabled(bool e);
  bool isActiveAndEnabled() const;

  // Callbacks (see the life cycle above).
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnApplicationFocus(bool /*hasFocus*/) {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  // Routines run on this component (see the life cycle above).
  RoutineHandle StartCoroutine(Routine routine);
  void StopCoroutine(const RoutineHandle& handle);
  void StopAllCoroutines();

  // Timed calls in scaled time. Names identify them for CancelInvoke / IsInvoking.
  void Invoke(const std::string& name, std::function<void()> fn, float delaySeconds);
  void InvokeRepeating(const std::string& name, std::function<void()> fn, float delaySeconds,
                       float repeatSeconds);
  void CancelInvoke();
  void CancelInvoke(const std::string& name);
  bool IsInvoking() const;
  bool IsInvoking(const std::string& name) const;

  template <typename T>
  T* GetComponent() const;
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <typename T>
  T* GetComponentInParent(bool includeInactive = false) const;
  template <typename T>
  std::vector<T*> GetComponents() const;
  template <typename T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;

 private:
  friend class SceneObject;
  friend class Scene;
  friend void Destroy(Component*);
  friend bool detail::AttachOwnedTask(Component*, std::shared_ptr<detail::TaskBinding>);
  friend class Engine;
  // Every frame reads these flags for every component: they come first (the base's tail padding
  // holds most of them) and the whole component stays small.
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable has run and OnDisable has not
  bool wantsStart_ = true;
  bool wantsUpdate_ = true;
  bool wantsLateUpdate_ = true;
  bool pendingFree_ = false;
  int routines_ = 0;  // routines started since the last StopRoutines (an upper bound)
  SceneObject* owner_ = nullptr;
  uint64_t order_ = 0;  // creation order (Scene::Register)
  std::unique_ptr<std::vector<std::shared_ptr<detail::TaskBinding>>> ownedTasks_;  // made by the first bind
};

}  // namespace engine
