#pragma once
// Sending one event to the handlers of an object. Handlers are the enabled components of an
// active object that implement the handler interface; they run in component order. The list is
// taken before the first call, and a handler that a previous one disabled or destroyed is
// skipped, so handlers may change the scene freely.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/EventInterfaces.h"

namespace engine {

namespace ExecuteEvents {

template <typename H>
bool CanHandleEvent(const SceneObject* obj) {
  if (!obj || !obj->activeInHierarchy()) return false;
  for (auto& c : obj->components())
    if (!c->destroyRequested() && c->isActiveAndEnabled() && dynamic_cast<H*>(c.get())) return true;
  return false;
}

// Sends the event to target's handlers; true when at least one ran.
template <typename H>
bool Execute(SceneObject* target, typename H::EventDataType& data) {
  if (!target || !target->activeInHierarchy()) return false;
  std::vector<Handle<Component>> handlers;
  for (auto& c : target->components())
    if (!c->destroyRequested() && c->isActiveAndEnabled() && dynamic_cast<H*>(c.get())) handlers.emplace_back(c.get());
  bool any = false;
  for (auto& h : handlers) {
    Component* c = h.get();
    if (!c || c->destroyRequested() || !c->isActiveAndEnabled()) continue;
    H::Dispatch(*dynamic_cast<H*>(c), data);
    any = true;
  }
  return any;
}

// The first object from root up through its parents that can handle the event.
template <typename H>
SceneObject* GetEventHandler(SceneObject* root) {
  for (SceneObject* o = root; o; o = o->parentObject())
    if (CanHandleEvent<H>(o)) return o;
  return nullptr;
}

// Sends the event to the first object from root upwards that handles it; returns that object.
template <typename H>
SceneObject* ExecuteHierarchy(SceneObject* root, typename H::EventDataType& data) {
  SceneObject* handler = GetEventHandler<H>(root);
  if (handler) Execute<H>(handler, data);
  return handler;
}

}  // namespace ExecuteEvents

}  // namespace engine
