#pragma once
// The scene: owns every SceneObject, keeps the update order and runs deferred destruction.
// Its invariants open Scene.cpp; CheckInvariants throws std::logic_error naming a broken one.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/SceneObject.h"

namespace engine {

class Scene {
 public:
  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  SceneObject* CreateObject(const std::string& name, Transform* parent = nullptr);

  std::vector<SceneObject*> RootObjects() const;
  // Active objects only, like the engine's own lookups.
  SceneObject* Find(const std::string& name) const;
  SceneObject* FindWithTag(const std::string& tag) const;
  std::vector<SceneObject*> FindObjectsWithTag(const std::string& tag) const;
  template <typename T>
  T* FindObjectOfType(bool includeInactive = false) const {
    for (auto& o : objects_)
      if (!o->destroyRequested_ && (includeInactive || o->activeInHierarchy()))
        if (auto p = o->GetComponent<T>()) return p;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (auto& o : objects_)
      if (!o->destroyRequested_ && (includeInactive || o->activeInHierarchy()))
        for (auto p : o->GetComponents<T>()) out.push_back(p);
    return out;
  }
  size_t objectCount() const { return objects_.size(); }

  // Frame phases (called by Engine::Step).
  void RunPendingStarts();
  void RunUpdate();
  void RunLateUpdate();
  void RunDestroys();
  void BroadcastFocus(bool focus);
  void CheckInvariants() const;
  // Destroys everything now (shutdown).
  void Clear();

 private:
  friend class SceneObject;
  friend class Component;
  friend void Destroy(SceneObject*);
  friend void Destroy(Component*);
  void Register(Component* c);
  void RequestDestroy(SceneObject* o);
  void RequestDestroy(Component* c);
  void DestroyNow(SceneObject* o);
  void DestroyComponentNow(Component* c);

  std::vector<std::unique_ptr<SceneObject>> objects_;
  static void PrefetchAhead(const std::vector<Component*>& list, size_t i, size_t n);
  static bool Runs(const Component& c);
  std::vector<Component*> updateList_;      // those with Update, in creation order
  std::vector<Component*> lateUpdateList_;  // those with LateUpdate, in creation order
  std::vector<Component*> pendingStart_;
  std::vector<Handle<SceneObject>> destroyObjects_;
  std::vector<Handle<Component>> destroyComponents_;
  uint64_t nextOrder_ = 1;
  bool clearing_ = false;
};

}  // namespace engine
