/*
 * Turns requests on an object into component callbacks. SetActive changes the object's own flag,
 * RefreshActive combines it with the parent's state and passes a change down to the children, and
 * ActivationChanged makes the Awake, OnEnable and OnDisable calls. The transform's
 * hierarchyChanged hook leads to the same RefreshActive. Destroy frees nothing here: it hands the
 * request to the scene or, with a delay, to the engine.
 */
#include "engine/core/SceneObject.h"

#include "engine/core/Engine.h"
#include "engine/core/MainThread.h"
#include "engine/core/Scene.h"
#include "engine/core/Task.h"

namespace engine {

SceneObject* SceneObject::Create(const std::string& name, Transform* parent) {
  return Engine::Get().scene().CreateObject(name, parent);
}

SceneObject::~SceneObject() {
  // Transform last: other components may still read it while they go.
  while (!components_.empty()) {
    InvalidateComponentCache();  // a destructor's lookup must not find a freed component
    components_.pop_back();
  }
}

SceneObject* SceneObject::parentObject() const {
  Transform* p = transform_ ? transform_->parent() : nullptr;
  return p ? p->sceneObject() : nullptr;
}

void SceneObject::SetActive(bool value) {
  MORVEL_ASSERT_MAIN_THREAD("SceneObject::SetActive");
  if (activeSelf_ == value) return;
  activeSelf_ = value;
  if (transform_) transform_->MarkShapeChanged();
  RefreshActive();
}

void SceneObject::RefreshActive() {
  if (destroyRequested_) return;
  SceneObject* p = parentObject();
  // A root needs only its own flag; a child with activeSelf_ true under an inactive parent still
  // gets false. An unchanged result ends the walk, since the children take nothing else from here.
  bool now = activeSelf_ && (p ? p->activeInHierarchy_ : true);
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  ActivationChanged(now);
  // Children may be re-parented by the callbacks: walk a copy.
  auto kids = transform_->children();
  for (Transform* t : kids) {
    Handle<SceneObject> child(t->sceneObject());
    if (child) child->RefreshActive();
  }
}

void SceneObject::ActivationChanged(bool nowActive) {
  Handle<SceneObject> self(this);
  // Callbacks may add components or flip the object again, hence the index and the recheck each
  // round. After a flip back, the nested call has made its own pass and this one must stop.
  for (size_t i = 0; i < components_.size() && self && activeInHierarchy_ == nowActive; ++i) {
    Component* c = components_[i].get();
    // Routines live with the object: inactive in the hierarchy ends them, enabled or not.
    if (!nowActive)
      if (auto* e = Engine::Current()) e->StopRoutines(c);
    if (c->destroyRequested_) continue;
    try {
      if (nowActive) {
        if (!c->awoken_) {
          c->awoken_ = true;
          c->Awake();
        }
        if (c->enabled_ && !c->enabledCalled_ && activeInHierarchy_) {
          // Set before the call, so a nested pass started from OnEnable does not call it twice.
          c->enabledCalled_ = true;
          c->OnEnable();
        }
      } else if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->OnDisable();
      }
    } catch (...) {
      ReportUnhandled(std::current_exception(), nowActive ? "Awake/OnEnable" : "OnDisable");
    }
  }
}

void SceneObject::Attach(std::unique_ptr<Component> c) {
  MORVEL_ASSERT_MAIN_THREAD("AddComponent");
  Component* raw = c.get();
  raw->owner_ = this;
  components_.push_back(std::move(c));
  InvalidateComponentCache();
  // The first component attached becomes the transform through an unchecked cast, so it must be a
  // Transform.
  if (!transform_) {
    transform_ = static_cast<Transform*>(raw);
    transform_->hierarchyChanged = [this] { RefreshActive(); };
  }
  scene_->Register(raw);
  // On an inactive object awoken_ stays false, and ActivationChanged calls Awake at the first
  // activation.
  if (activeInHierarchy_ && !destroyRequested_) {
    Handle<Component> h(raw);
    try {
      raw->awoken_ = true;
      raw->Awake();
      if (h && raw->enabled_ && !raw->enabledCalled_ && activeInHierarchy_) {
        raw->enabledCalled_ = true;
        raw->OnEnable();
      }
    } catch (...) {
      ReportUnhandled(std::current_exception(), "Awake/OnEnable");
    }
  }
}

void SceneObject::ReplaceTransform(std::unique_ptr<Component> c) {
  auto* fresh = static_cast<Transform*>(c.get());
  Transform* old = transform_;
  fresh->owner_ = this;
  fresh->TakePlaceOf(*old);
  old->hierarchyChanged = nullptr;
  // The new transform takes over the old one's slot and so keeps its place in the destructor's
  // back-to-front order.
  for (auto& slot : components_)
    if (slot.get() == old) {
      old->destroyRequested_ = true;
      slot = std::move(c);  // frees the old transform
      break;
    }
  transform_ = fresh;
  InvalidateComponentCache();
  transform_->hierarchyChanged = [this] { RefreshActive(); };
  scene_->Register(fresh);
}

void Destroy(SceneObject* obj) {
  MORVEL_ASSERT_MAIN_THREAD("Destroy");
  if (!obj || obj->destroyRequested_) return;
  obj->scene_->RequestDestroy(obj);
}

void Destroy(Component* component) {
  MORVEL_ASSERT_MAIN_THREAD("Destroy");
  if (!component || component->destroyRequested_ || !component->owner_) return;
  component->owner_->scene_->RequestDestroy(component);
}

void Destroy(SceneObject* obj, float delaySeconds) {
  if (!obj) return;
  // A zero or negative delay takes the undelayed path.
  if (delaySeconds <= 0) return Destroy(obj);
  Engine::Get().ScheduleDestroy(obj, delaySeconds);
}

}  // namespace engine
