#pragma once
// The Oculus runtime's UI ray caster: a canvas ray caster with its own sort order that also takes
// pointer-enter itself (so a hit on bare canvas reaches it and nothing else).
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/GraphicRaycaster.h"

namespace devices {

class OVRRaycaster : public engine::GraphicRaycaster, public engine::IPointerEnterHandler {
 public:
  int sortOrder = 0;
  int sortOrderPriority() const override { return sortOrder; }
  void OnPointerEnter(engine::PointerEventData&) override {}
};

}  // namespace devices
