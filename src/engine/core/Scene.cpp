#include "engine/core/Scene.h"

#include <algorithm>
#include <unordered_set>

#include "engine/core/Engine.h"
#include "engine/core/Task.h"

namespace engine {

namespace {
template <typename F>
void Guard(const char* where, F&& f) {
  try {
    f();
  } catch (...) {
    ReportUnhandled(std::current_exception(), where);
  }
}
}  // namespace

Scene::Scene() = default;
Scene::~Scene() { Clear(); }

SceneObject* Scene::CreateObject(const std::string& name, Transform* parent) {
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
  if (c->wantsUpdate_ || c->wantsLateUpdate_) updateList_.push_back(c);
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

void Scene::RunUpdate() {
  const size_t n = updateList_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = updateList_[i];
    if (!c->wantsUpdate_ || !c->started_ || !c->isActiveAndEnabled()) continue;
    try {
      c->Update();
    } catch (...) {
      ReportUnhandled(std::current_exception(), "Update");
    }
  }
}

void Scene::RunLateUpdate() {
  const size_t n = updateList_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = updateList_[i];
    if (!c->wantsLateUpdate_ || !c->started_ || !c->isActiveAndEnabled()) continue;
    try {
      c->LateUpdate();
    } catch (...) {
      ReportUnhandled(std::current_exception(), "LateUpdate");
    }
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
    for (Transform* t : s->transform_->children()) stack.push_back(t->sceneObject());
  }
  destroyObjects_.emplace_back(o);
}

void Scene::RequestDestroy(Component* c) {
  if (c == c->owner_->transform_) return Destroy(c->owner_);
  c->destroyRequested_ = true;
  destroyComponents_.emplace_back(c);
}

void Scene::DestroyComponentNow(Component* c) {
  if (c->pendingFree_) return;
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
  std::erase_if(pendingStart_, [](Component* c) { return c->pendingFree_; });

  // Free single components (objects that stay).
  if (freeComponents)
    for (auto& o : objects_) {
      if (o->destroyRequested_) continue;
      std::erase_if(o->components_, [](const std::unique_ptr<Component>& c) { return c->pendingFree_; });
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

void Scene::Clear() {
  if (clearing_) return;
  clearing_ = true;
  for (SceneObject* root : RootObjects()) Destroy(root);
  RunDestroys();
  // Anything left (e.g. created by OnDestroy during shutdown) goes without callbacks.
  for (auto& o : objects_) o->transform_->hierarchyChanged = nullptr;
  updateList_.clear();
  pendingStart_.clear();
  objects_.clear();
  clearing_ = false;
}

}  // namespace engine
