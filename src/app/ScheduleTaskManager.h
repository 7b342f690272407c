#pragma once
// Adds, replaces and removes the scheduler components of the main object.
#include "common/BaseScheduler.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"

namespace app {

class MainScript;

class ScheduleTaskManager {
 public:
  explicit ScheduleTaskManager(MainScript* mainScript);

  // A new component of type T on the main object; its own Start sets its schedule.
  template <typename T>
  T* RegisterScheduler() {
    engine::SceneObject* target = Target();
    return target ? target->AddComponent<T>() : nullptr;
  }

  // Stops and destroys the first component of type T on the main object, if there is one.
  template <typename T>
  void DestroyScheduler() {
    engine::SceneObject* target = Target();
    if (!target) return;
    if (T* scheduler = target->GetComponent<T>()) {
      scheduler->StopScheduling();
      engine::Destroy(scheduler);
    }
  }

  // A fresh job of type T that starts its schedule from the beginning.
  template <typename T>
  T* RegisterOrReplaceScheduler() {
    DestroyScheduler<T>();
    return RegisterScheduler<T>();
  }

 private:
  engine::SceneObject* Target() const;
  engine::Handle<MainScript> mainScript_;
};

}  // namespace app
