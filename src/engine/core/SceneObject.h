#pragma once
// A named object in the scene with a Transform, an active flag and components.
// Objects are owned by the Scene; create them with SceneObject::Create and remove them with
// engine::Destroy. See Component.h for the life cycle.
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace engine {

class Scene;

class SceneObject : public Object {
 public:
  std::string name;
  std::string tag = "Untagged";
  int layer = 0;

  // Creates an active object in the current engine's scene, under parent (or at the root).
  static SceneObject* Create(const std::string& name = "New Object", Transform* parent = nullptr);

  ~SceneObject() override;

  Transform& transform() const { return *transform_; }
  Scene& scene() const { return *scene_; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool value);
  bool CompareTag(const std::string& t) const { return tag == t; }

  // Adds a component; a Transform subtype replaces the plain Transform.
  template <typename T, typename... A>
  T* AddComponent(A&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = c.get();
    raw->wantsStart_ = !std::is_same_v<decltype(&T::Start), void (Component::*)()>;
    raw->wantsUpdate_ = !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
    raw->wantsLateUpdate_ = !std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>;
    if constexpr (std::is_base_of_v<Transform, T>) {
      if (!std::is_same_v<T, Transform> && transform_) {
        ReplaceTransform(std::move(c));
        return raw;
      }
    }
    Attach(std::move(c));
    return raw;
  }

  // Cached per requested type (interfaces too); the cache is cleared whenever the object's
  // components change, so repeated lookups cost no dynamic_cast.
  template <typename T>
  T* GetComponent() const {
    const void* key = TypeKey<T>();
    for (const CacheEntry& e : componentCache_)
      if (e.key == key) return static_cast<T*>(e.found);
    T* found = nullptr;
    for (auto& c : components_)
      if (!c->destroyRequested_)
        if (auto p = dynamic_cast<T*>(c.get())) {
          found = p;
          break;
        }
    componentCache_.push_back({key, found});
    return found;
  }
  template <typename T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    if (!GetComponent<T>()) return out;  // the cached answer spares a cast per component
    for (auto& c : components_)
      if (!c->destroyRequested_)
        if (auto p = dynamic_cast<T*>(c.get())) out.push_back(p);
    return out;
  }
  template <typename T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto p = GetComponent<T>()) return p;
    for (Transform* t : transform_->children())
      if (auto p = t->sceneObject()->GetComponentInChildren<T>(includeInactive)) return p;
    return nullptr;
  }
  template <typename T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  template <typename T>
  T* GetComponentInParent(bool includeInactive = false) const {
    for (const SceneObject* o = this; o; o = o->parentObject()) {
      if (!includeInactive && !o->activeInHierarchy_) continue;
      if (auto p = o->GetComponent<T>()) return p;
    }
    return nullptr;
  }

  SceneObject* parentObject() const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class Scene;
  friend class Component;
  friend void Destroy(Component*);
  friend void Destroy(SceneObject*);
  SceneObject() = default;
  template <typename T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto p : GetComponents<T>()) out.push_back(p);
    for (Transform* t : transform_->children())
      t->sceneObject()->CollectInChildren<T>(out, includeInactive);
  }
  template <typename T>
  static const void* TypeKey() {
    static const char key = 0;
    return &key;
  }
  struct CacheEntry {
    const void* key;
    void* found;
  };
  void InvalidateComponentCache() { componentCache_.clear(); }
  void Attach(std::unique_ptr<Component> c);
  void ReplaceTransform(std::unique_ptr<Component> c);
  void RefreshActive();
  void ActivationChanged(bool nowActive);

  Scene* scene_ = nullptr;
  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  mutable std::vector<CacheEntry> componentCache_;
};

// Deferred to the end of the frame (children first: OnDisable, then OnDestroy).
void Destroy(SceneObject* obj);
void Destroy(Component* component);
// Destroys after a delay in scaled time.
void Destroy(SceneObject* obj, float delaySeconds);

template <typename T>
T* Component::GetComponent() const {
  return owner_ ? owner_->GetComponent<T>() : nullptr;
}
template <typename T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return owner_ ? owner_->GetComponentInChildren<T>(includeInactive) : nullptr;
}
template <typename T>
T* Component::GetComponentInParent(bool includeInactive) const {
  return owner_ ? owner_->GetComponentInParent<T>(includeInactive) : nullptr;
}
template <typename T>
std::vector<T*> Component::GetComponents() const {
  return owner_ ? owner_->GetComponents<T>() : std::vector<T*>{};
}
template <typename T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
  return owner_ ? owner_->GetComponentsInChildren<T>(includeInactive) : std::vector<T*>{};
}

}  // namespace engine
