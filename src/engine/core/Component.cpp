/*
 * Implements a component's enable switch, routines, timed calls and owned tasks. Routines and
 * timed calls are handed to the Engine with this component as their key, while bound tasks sit in
 * a list here that the destructor drops. Starting work needs a running engine, since Engine::Get
 * throws without one; StopAllCoroutines, CancelInvoke and IsInvoking tolerate its absence.
 */
#include "engine/core/Component.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"

namespace engine {

Component::~Component() {
  if (ownedTasks_) detail::DropOwnedTasks(*ownedTasks_);
}

bool detail::AttachOwnedTask(Component* owner, std::shared_ptr<TaskBinding> b) {
  if (!owner->alive() || owner->pendingFree_) return false;
  if (!owner->ownedTasks_) owner->ownedTasks_ = std::make_unique<std::vector<std::shared_ptr<TaskBinding>>>();
  auto& tasks = *owner->ownedTasks_;
  // Pruned on each bind, so that the list of a long-lived component does not grow with every task
  // it has owned.
  std::erase_if(tasks, [](const std::shared_ptr<TaskBinding>& t) { return t->finished || t->dropped; });
  tasks.push_back(std::move(b));
  return true;
}

Transform& Component::transform() const { return owner_->transform(); }

const std::string& Component::name() const {
  static const std::string empty;
  return owner_ ? owner_->name : empty;
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && owner_ && owner_->activeInHierarchy() && !destroyRequested_;
}

void Component::set_enabled(bool e) {
  if (enabled_ == e) return;
  enabled_ = e;
  if (!owner_ || !owner_->activeInHierarchy() || destroyRequested_) return;
  if (e) {
    if (!enabledCalled_) {
      // Set before the callback, so that an OnEnable which disables the component again still gets
      // its matching OnDisable.
      enabledCalled_ = true;
      OnEnable();
    }
  } else if (enabledCalled_) {
    // Routines go on: they live with the object, not with this flag.
    enabledCalled_ = false;
    OnDisable();
  }
}

RoutineHandle Component::StartCoroutine(Routine routine) {
  if (owner_ && !owner_->activeInHierarchy()) {
    Log::Warning("Routine not started: object \"{}\" is inactive", owner_->name);
    return {};
  }
  return Engine::Get().StartRoutine(this, std::move(routine));
}

void Component::StopCoroutine(const RoutineHandle& handle) { Engine::Get().StopRoutine(handle); }

void Component::StopAllCoroutines() {
  if (auto* e = Engine::Current()) e->StopRoutines(this);
}

void Component::Invoke(const std::string& name, std::function<void()> fn, float delaySeconds) {
  Engine::Get().AddInvoke(this, name, std::move(fn), delaySeconds, -1.f);
}

void Component::InvokeRepeating(const std::string& name, std::function<void()> fn, float delaySeconds,
                                float repeatSeconds) {
  // A negative period means a one-shot call to AddInvoke, so it is raised to 0, which repeats at
  // most once a frame.
  Engine::Get().AddInvoke(this, name, std::move(fn), delaySeconds, repeatSeconds < 0 ? 0 : repeatSeconds);
}

void Component::CancelInvoke() {
  // A null name matches the calls of this component under every name.
  if (auto* e = Engine::Current()) e->CancelInvokes(this, nullptr);
}

void Component::CancelInvoke(const std::string& name) {
  if (auto* e = Engine::Current()) e->CancelInvokes(this, &name);
}

bool Component::IsInvoking() const {
  auto* e = Engine::Current();
  return e && e->HasInvoke(this, nullptr);
}

bool Component::IsInvoking(const std::string& name) const {
  auto* e = Engine::Current();
  return e && e->HasInvoke(this, &name);
}

}  // namespace engine
