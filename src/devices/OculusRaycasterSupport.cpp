/*
 * Readies a canvas and an opened dropdown list for the headset's ray by exchanging their ray
 * casters. Both methods ask the current profile first and change nothing outside VR or on the Pico
 * kit. On a VR kit that is neither Pico nor Oculus, the ordinary casters go off and no Oculus one
 * is switched on.
 */
#include "devices/OculusGlue.h"

#include "devices/DeviceSettings.h"
#include "devices/OculusRaycaster.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/GraphicRaycaster.h"

namespace devices {

void EnableRightRaycasterScript::Awake() {
  DeviceSettings& profile = DeviceSettings::Current();
  if (!profile.IsVR() || profile.VRSupportKit() == DeviceSettings::VRSupportKitEnum::Pico) return;
  if (_graphicRaycaster) _graphicRaycaster->set_enabled(false);
  if (profile.VRSupportKit() == DeviceSettings::VRSupportKitEnum::Oculus && _oVRRaycaster) {
    _oVRRaycaster->blockingObjects = engine::GraphicRaycaster::BlockingObjects::All;
    _oVRRaycaster->set_enabled(true);
  }
}

void VRDropdownSupport::OnDropDownOpen() {
  DeviceSettings& profile = DeviceSettings::Current();
  if (!profile.IsVR() || profile.VRSupportKit() == DeviceSettings::VRSupportKitEnum::Pico || !DropDown) return;
  engine::SceneObject* list = nullptr;
  for (engine::Transform* c : DropDown->transform().children())
    if (c->sceneObject()->name == "Dropdown List") list = c->sceneObject();
  if (!list) return;
  // OVRRaycaster is itself a GraphicRaycaster, so the cast keeps it out of this sweep; otherwise
  // Oculus casters elsewhere under the dropdown would go off and stay off.
  for (auto* raycaster : DropDown->sceneObject()->GetComponentsInChildren<engine::GraphicRaycaster>(true))
    if (!dynamic_cast<OVRRaycaster*>(raycaster)) raycaster->set_enabled(false);
  if (profile.VRSupportKit() != DeviceSettings::VRSupportKitEnum::Oculus) return;
  auto* raycaster = list->GetComponent<OVRRaycaster>();
  // A list that already has the caster keeps it, so a second one is not stacked on top.
  if (!raycaster) raycaster = list->AddComponent<OVRRaycaster>();
  raycaster->sortOrder = ListSortOrder;
  raycaster->blockingObjects = engine::GraphicRaycaster::BlockingObjects::All;
  raycaster->set_enabled(true);
}

}  // namespace devices
