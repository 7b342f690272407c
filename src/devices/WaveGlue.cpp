#include "devices/WaveGlue.h"

#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/EventSystem.h"

namespace devices {

void WaveInputModuleManager::RaycastAll(const engine::PointerEventData& data,
                                        std::vector<engine::RaycastResult>& results) {
  if (auto* system = engine::EventSystem::current()) system->RaycastAll(data, results);
}

WaveInputModuleManager* WaveInputModuleManager::Instance() {
  auto* engine = engine::Engine::Current();
  return engine ? engine->scene().FindObjectOfType<WaveInputModuleManager>() : nullptr;
}

}  // namespace devices
