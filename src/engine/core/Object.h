#pragma once
// Base of everything the scene owns (objects and components). Lifetime is tracked by a small
// shared state so weak references (Handle<T>) can tell a destroyed object from a live one.
#include <memory>
#include <string>

namespace engine {

class SceneObject;
class Component;
void Destroy(SceneObject* obj);
void Destroy(Component* component);

struct ObjectLife {
  bool alive = true;
};

class Object {
 public:
  Object() : life_(std::make_shared<ObjectLife>()) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() { life_->alive = false; }

  const std::shared_ptr<ObjectLife>& life() const { return life_; }
  bool alive() const { return life_->alive; }
  // Set by Destroy(); the object still lives until the end of the frame.
  bool destroyRequested() const { return destroyRequested_; }

 protected:
  friend class Scene;
  friend class SceneObject;
  friend void Destroy(SceneObject*);
  friend void Destroy(Component*);
  std::shared_ptr<ObjectLife> life_;
  bool destroyRequested_ = false;
};

// Weak reference to a scene object or component. Never keep a raw pointer across frames:
// a destroyed target compares equal to nullptr and get() returns nullptr.
template <typename T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* p) : ptr_(p), life_(p ? p->life() : nullptr) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Handle(const Handle<U>& o) : ptr_(o.get()), life_(o.get() ? o.get()->life() : nullptr) {}

  bool alive() const { return life_ && life_->alive; }
  T* get() const { return alive() ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return alive(); }
  void reset() {
    ptr_ = nullptr;
    life_.reset();
  }

  friend bool operator==(const Handle& a, std::nullptr_t) { return !a.alive(); }
  friend bool operator==(const Handle& a, const Handle& b) { return a.get() == b.get(); }
  friend bool operator==(const Handle& a, const T* b) { return a.get() == b; }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<ObjectLife> life_;
};

}  // namespace engine
