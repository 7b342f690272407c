/*
 * Finds the object that the header's scheduler templates work on, or null when the main script's
 * handle is empty.
 */
#include "app/ScheduleTaskManager.h"

#include "app/MainScript.h"

namespace app {

ScheduleTaskManager::ScheduleTaskManager(MainScript* mainScript) : mainScript_(mainScript) {}

engine::SceneObject* ScheduleTaskManager::Target() const {
  MainScript* main = mainScript_.get();
  return main ? main->sceneObject() : nullptr;
}

}  // namespace app
