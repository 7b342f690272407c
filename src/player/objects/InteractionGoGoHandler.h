#pragma once
// The Go-Go reach style (hand mode): the virtual hand reaches the object, which it takes where it
// is; any other hand or controller may take it over. Drop candidates are the interactive objects
// in a box around the held one.
#include "player/objects/Interaction3DHandler.h"

namespace player {

class InteractionGoGoHandler : public Interaction3DHandler {
 public:
  bool AllowSwitchingHand() override;
  void GoToGrabPosition() override { GrabDirectly(); }
  engine::SceneObject* CheckSelectUngrab(const engine::Vector3& direction) override;
  void Rotate() override;
  void UpdateSelectedObjects() override;
  std::pair<bool, float> CheckObjectCameClose(bool alreadyClose, float constantDistance, float distanceRemaining,
                                              float epsilon, float proportion) override;

 protected:
  std::vector<engine::SceneObject*> BoxQuery();
};

}  // namespace player
