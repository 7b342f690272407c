#pragma once
// Component: behaviour attached to a SceneObject.
//
// Life cycle and frame order (stated once, here; everything else relies on it):
//   - Awake: once, when the component is added to an object active in the hierarchy, or when the
//     object first becomes active. Then OnEnable if the component is enabled.
//   - OnEnable / OnDisable: each time the component becomes enabled-and-active or stops being so
//     (component enabled flag, object SetActive, parent activity, destruction).
//   - Start: once, before the component's first Update, at the start of the first frame in which
//     it is enabled and active. Components created during a frame start at the next frame.
//   - Each frame (Engine::Step): poll input; drain MainThread posts and due task timers; pending
//     Starts; Update on every enabled, active component in creation order; routines and timed
//     calls (Invoke) resume; LateUpdate; deferred destroys (OnDisable, then OnDestroy, children
//     first); render.
//   - OnApplicationFocus(bool): when the window gains or loses focus (Engine::SetFocus).
//   - Destroy is deferred to the end of the frame; the object stays usable until then.
//   - Routines end with their owner: disabling the component, deactivating its object or
//     destroying it stops them. Timed calls stop when the component is destroyed.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Routine.h"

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

  // Routines run on this component and stop with it.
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
  SceneObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable has run and OnDisable has not
  bool wantsStart_ = true;
  bool wantsUpdate_ = true;
  bool wantsLateUpdate_ = true;
  bool pendingFree_ = false;
};

}  // namespace engine
