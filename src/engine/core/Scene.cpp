// The scene: objects, the update order and deferred destruction.
//
// Invariants (CheckInvariants verifies them; the lifecycle tests call it after every frame):
//   1. Every object in objects_ belongs to this scene and has exactly one Transform, its first
//      component. Parent and child links agree, and every parent is an object of this scene.
//   2. activeInHierarchy == activeSelf && the parent's activeInHierarchy (root: activeSelf), for
//      every object whose destruction has not been requested.
//   3. A destroy request covers the whole subtree: an object marked destroyRequested has every
//      child and every component marked too.
//   4. Outside RunDestroys no component is pendingFree (freed components are gone from their
//      object, from the update lists and from pendingStart_).
//   5. updateList_ holds each live component that has Update exactly once, and lateUpdateList_
//      each that has LateUpdate, in creation order; pendingStart_ holds no component that has
//      started.
//   6. OnEnable has run and OnDisable has not (enabledCalled) only for an awoken, enabled
//      component of an object active in the hierarchy (or one whose destruction is pending);
//      started implies awoken.
//
// Transitions: Register (AddComponent) -> RunPendingStarts (started) -> RequestDestroy
// (destroyRequested) -> RunDestroys: DestroyComponentNow (OnDisable, OnDestroy, pendingFree) ->
// freed. Activity changes go through SceneObject::RefreshActive.
#include "engine/core/Scene.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "engine/core/Engine.h"
#include "engine/core/MainThread.h"
#include "engine/core/Task.h"

namespace engine {

namespace {
// Every callback of every phase goes through here: one failure is reported and the phase goes on.
template <typename F>
void Guard(const char* where, F&& f) {
  RunGuarded(where, std::forward<F>(f));
}

[[noreturn]] void Broken(int n, const std::string& what) {
  throw std::logic_error("scene invariant " + std::to_string(n) + " broken: " + what);
}
}  // namespace

Scene::Scene() = default;
Scene::~Scene() { Clear(); }

SceneObject* Scene::CreateObject(const std::string& name, Transform* parent) {
  MORVEL_ASSERT_MAIN_THREAD("SceneObject::Create");
  std::unique_ptr<SceneObject> o(new SceneObject());
  SceneObject* raw = o.get();
  raw->name = name;
  raw->scene_ = this;
  objects_.push_back(std::move(o));
  raw->AddComponent<Transform>();
  if (parent) raw->transform_->SetParent(parent, false);
  return raw;
}

std::vector<SceneObject*> Scene::RootObjects() const {
  std::vector<SceneObject*> out;
  for (auto& o : objects_)
    if (!o->destroyRequested_ && !o->transform_->parent()) out.push_back(o.get());
  return out;
}

SceneObject* Scene::Find(const std::string& name) const {
  for (auto& o : objects_)
    if (!o->destroyRequested_ && o->activeInHierarchy_ && o->name == name) return o.get();
  return nullptr;
}

SceneObject* Scene::FindWithTag(const std::string& tag) const {
  for (auto& o : objects_)
    if (!o->destroyRequested_ && o->activeInHierarchy_ && o->tag == tag) return o.get();
  return nullptr;
}

std::vector<SceneObject*> Scene::FindObjectsWithTag(const std::string& tag) const {
  std::vector<SceneObject*> out;
  for (auto& o : objects_)
    if (!o->destroyRequested_ && o->activeInHierarchy_ && o->tag == tag) out.push_back(o.get());
  return out;
}

void Scene::Register(Component* c) {
  c->order_ = nextOrder_++;
  if (c->wantsUpdate_) updateList_.push_back(c);
  if (c->wantsLateUpdate_) lateUpdateList_.push_back(c);
  if (c->wantsStart_) pendingStart_.push_back(c);
  else c->started_ = true;
}

void Scene::RunPendingStarts() {
  std::vector<Component*> batch;
  batch.swap(pendingStart_);
  std::vector<Component*> keep;
  for (size_t i = 0; i < batch.size(); ++i) {
    Component* c = batch[i];
    if (c->pendingFree_ || c->destroyRequested_ || c->started_) continue;
    if (!c->isActiveAndEnabled()) {
      keep.push_back(c);
      continue;
    }
    c->started_ = true;
    Guard("Start", [c] { c->Start(); });
  }
  // Components added during these Starts start at the next frame.
  keep.insert(keep.end(), pendingStart_.begin(), pendingStart_.end());
  pendingStart_.swap(keep);
}

// The components of a long list lie all over the heap, and after a pause the caches are cold:
// asking for the ones a few places ahead lets their misses overlap instead of queueing.
void Scene::PrefetchAhead(const std::vector<Component*>& list, size_t i, size_t n) {
  if (i + 8 < n) __builtin_prefetch(list[i + 8]);
  if (i + 4 < n)
    if (const SceneObject* o = list[i + 4]->owner_) __builtin_prefetch(&o->activeInHierarchy_);
}

// Started and isActiveAndEnabled, read in place: the loops ask it of every listed component.
bool Scene::Runs(const Component& c) {
  return c.started_ && c.enabled_ && c.owner_ && c.owner_->activeInHierarchy_ && !c.destroyRequested_;
}

void Scene::RunUpdate() {
  const size_t n = updateList_.size();
  for (size_t i = 0; i < n; ++i) {
    PrefetchAhead(updateList_, i, n);
    Component* c = updateList_[i];
    if (!Runs(*c)) continue;
    Guard("Update", [c] { c->Update(); });
  }
}

void Scene::RunLateUpdate() {
  const size_t n = lateUpdateList_.size();
  for (size_t i = 0; i < n; ++i) {
    PrefetchAhead(lateUpdateList_, i, n);
    Component* c = lateUpdateList_[i];
    if (!Runs(*c)) continue;
    Guard("LateUpdate", [c] { c->LateUpdate(); });
  }
}

void Scene::BroadcastFocus(bool focus) {
  std::vector<Handle<Component>> all;
  for (auto& o : objects_)
    for (auto& c : o->components_)
      if (c->isActiveAndEnabled()) all.emplace_back(c.get());
  for (auto& h : all)
    if (h) Guard("OnApplicationFocus", [&] { h->OnApplicationFocus(focus); });
}

void Scene::RequestDestroy(SceneObject* o) {
  // Mark the whole subtree so lookups skip it at once.
  std::vector<SceneObject*> stack{o};
  while (!stack.empty()) {
    SceneObject* s = stack.back();
    stack.pop_back();
    s->destroyRequested_ = true;
    for (auto& c : s->components_) c->destroyRequested_ = true;
    s->InvalidateComponentCache();
    for (Transform* t : s->transform_->children()) stack.push_back(t->sceneObject());
  }
  destroyObjects_.emplace_back(o);
}

void Scene::RequestDestroy(Component* c) {
  if (c == c->owner_->transform_) return Destroy(c->owner_);
  c->destroyRequested_ = true;
  c->owner_->InvalidateComponentCache();
  destroyComponents_.emplace_back(c);
}

void Scene::DestroyComponentNow(Component* c) {
  if (c->pendingFree_) return;
  // What runs on the component ends before its last callbacks.
  if (c->ownedTasks_) detail::DropOwnedTasks(*c->ownedTasks_);
  if (auto* e = Engine::Current()) {
    e->StopRoutines(c);
    e->CancelInvokes(c, nullptr);
  }
  if (c->enabledCalled_) {
    c->enabledCalled_ = false;
    Guard("OnDisable", [c] { c->OnDisable(); });
  }
  if (c->awoken_) Guard("OnDestroy", [c] { c->OnDestroy(); });
  c->pendingFree_ = true;
}

void Scene::DestroyNow(SceneObject* o) {
  // Children first, so a parent's OnDestroy still finds its own state intact.
  auto kids = o->transform_->children();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) DestroyNow((*it)->sceneObject());
  for (auto& c : o->components_) DestroyComponentNow(c.get());
}

void Scene::RunDestroys() {
  std::vector<SceneObject*> freeObjects;
  std::unordered_set<SceneObject*> freeSet;
  bool freeComponents = false;
  // Callbacks may destroy more: repeat until nothing is left.
  for (int round = 0; round < 64 && (!destroyObjects_.empty() || !destroyComponents_.empty()); ++round) {
    auto comps = std::move(destroyComponents_);
    destroyComponents_.clear();
    for (auto& h : comps)
      if (h && !h->pendingFree_) {
        DestroyComponentNow(h.get());
        freeComponents = true;
      }
    auto objs = std::move(destroyObjects_);
    destroyObjects_.clear();
    for (auto& h : objs) {
      if (!h) continue;
      SceneObject* o = h.get();
      if (freeSet.count(o)) continue;
      DestroyNow(o);
      // The whole subtree goes.
      std::vector<SceneObject*> stack{o};
      while (!stack.empty()) {
        SceneObject* s = stack.back();
        stack.pop_back();
        if (freeSet.insert(s).second) freeObjects.push_back(s);
        for (Transform* t : s->transform_->children()) stack.push_back(t->sceneObject());
      }
    }
  }
  if (freeObjects.empty() && !freeComponents) return;

  std::erase_if(updateList_, [](Component* c) { return c->pendingFree_; });
  std::erase_if(lateUpdateList_, [](Component* c) { return c->pendingFree_; });
  std::erase_if(pendingStart_, [](Component* c) { return c->pendingFree_; });

  // Free single components (objects that stay).
  if (freeComponents)
    for (auto& o : objects_) {
      if (o->destroyRequested_) continue;
      if (std::erase_if(o->components_, [](const std::unique_ptr<Component>& c) { return c->pendingFree_; }))
        o->InvalidateComponentCache();
    }

  if (!freeObjects.empty()) {
    for (SceneObject* s : freeObjects) {
      s->transform_->hierarchyChanged = nullptr;
      s->life_->alive = false;
    }
    // Detach the top of each freed subtree from a surviving parent.
    for (SceneObject* s : freeObjects) {
      Transform* p = s->transform_->parent();
      if (p && !p->sceneObject()->destroyRequested_) s->transform_->SetParent(nullptr, false);
    }
    std::erase_if(objects_, [](const std::unique_ptr<SceneObject>& o) { return !o->life_->alive; });
  }
}

void Scene::CheckInvariants() const {
  std::unordered_set<const SceneObject*> mine;
  for (auto& o : objects_) mine.insert(o.get());
  std::unordered_set<const Component*> owned;
  for (auto& o : objects_)
    for (auto& c : o->components_) owned.insert(c.get());
  std::unordered_set<const Component*> listed, lateListed;
  const auto checkList = [&](const std::vector<Component*>& list, std::unordered_set<const Component*>& seen,
                             bool Component::*wants, const std::string& which) {
    uint64_t previous = 0;
    for (const Component* c : list) {
      if (!seen.insert(c).second) Broken(5, "a component is twice in the " + which);
      if (!owned.count(c)) Broken(5, "the " + which + " holds a freed component");
      if (!(c->*wants)) Broken(5, "the " + which + " holds a component without that update");
      if (c->order_ <= previous) Broken(5, "the " + which + " is out of creation order");
      previous = c->order_;
    }
  };
  checkList(updateList_, listed, &Component::wantsUpdate_, "update list");
  checkList(lateUpdateList_, lateListed, &Component::wantsLateUpdate_, "late update list");
  for (const Component* c : pendingStart_)
    if (c->started_) Broken(5, "a started component waits for Start");
  for (auto& o : objects_) {
    const std::string name = "\"" + o->name + "\"";
    if (o->scene_ != this) Broken(1, name + " belongs to another scene");
    if (!o->transform_ || o->components_.empty() || o->components_.front().get() != o->transform_)
      Broken(1, name + " has no Transform first");
    int transforms = 0;
    for (auto& c : o->components_) {
      if (dynamic_cast<const Transform*>(c.get())) ++transforms;
      if (c->owner_ != o.get()) Broken(1, name + " holds a component of another object");
      if (c->pendingFree_) Broken(4, name + " keeps a freed component");
      if (c->wantsUpdate_ && !listed.count(c.get())) Broken(5, name + " has a component missing from the update list");
      if (c->wantsLateUpdate_ && !lateListed.count(c.get()))
        Broken(5, name + " has a component missing from the late update list");
      if (c->started_ && !c->awoken_) Broken(6, name + " has a component started before Awake");
      if (c->enabledCalled_ && !o->destroyRequested_ && !c->destroyRequested_ &&
          !(c->awoken_ && c->enabled_ && o->activeInHierarchy_))
        Broken(6, name + " has a component enabled while it should not be");
      if (o->destroyRequested_ && !c->destroyRequested_) Broken(3, name + " has a component not marked for destruction");
    }
    if (transforms != 1) Broken(1, name + " has " + std::to_string(transforms) + " Transforms");
    Transform* p = o->transform_->parent();
    if (p) {
      if (!mine.count(p->sceneObject())) Broken(1, name + " has a parent outside the scene");
      const auto& sib = p->children();
      if (std::find(sib.begin(), sib.end(), o->transform_) == sib.end())
        Broken(1, name + " is missing from its parent's children");
    }
    for (Transform* t : o->transform_->children()) {
      if (t->parent() != o->transform_) Broken(1, name + " lists a child with another parent");
      if (o->destroyRequested_ && !t->sceneObject()->destroyRequested_) Broken(3, name + " has a child not marked for destruction");
    }
    if (!o->destroyRequested_) {
      bool expected = o->activeSelf_ && (p ? p->sceneObject()->activeInHierarchy_ : true);
      if (o->activeInHierarchy_ != expected) Broken(2, name + " has a stale activeInHierarchy");
    }
  }
}

void Scene::Clear() {
  if (clearing_) return;
  clearing_ = true;
  for (SceneObject* root : RootObjects()) Destroy(root);
  RunDestroys();
  // Anything left (e.g. created by OnDestroy during shutdown) goes without callbacks.
  for (auto& o : objects_) o->transform_->hierarchyChanged = nullptr;
  updateList_.clear();
  lateUpdateList_.clear();
  pendingStart_.clear();
  objects_.clear();
  clearing_ = false;
}

}  // namespace engine
