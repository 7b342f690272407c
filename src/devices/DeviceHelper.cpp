#include "devices/DeviceHelper.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/GraphicRaycaster.h"

namespace devices::DeviceHelper {

// The desktop and the flat view hit UI with the graphic ray caster; the headset kits' own ray
// casters come with their headset support.
void EnableRightRaycaster(engine::SceneObject* gameObject) {
  if (!gameObject) return;
  if (auto* raycaster = gameObject->GetComponent<engine::GraphicRaycaster>()) raycaster->set_enabled(true);
}

}  // namespace devices::DeviceHelper
