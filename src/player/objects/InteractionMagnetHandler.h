#pragma once
// The magnet reach style: the object flies to the hand along the pointer, and a red guide line
// runs from the hand along the pointer's direction once it is close. Only a tracked hand gives
// the object to another hand. Drop candidates are the interactive objects along the pointer's ray.
#include "player/objects/Interaction3DHandler.h"

namespace player {

class InteractionMagnetHandler : public Interaction3DHandler {
 public:
  static constexpr float GuideLineLength = 100.0f;

  bool AllowSwitchingHand() override;
  void GoToGrabPosition() override;
  engine::SceneObject* CheckSelectUngrab(const engine::Vector3& direction) override;
  void Rotate() override;
  void UpdateSelectedObjects() override;
  std::pair<bool, float> CheckObjectCameClose(bool alreadyClose, float constantDistance, float distanceRemaining,
                                              float epsilon, float proportion) override;

  // The guide line: from start along direction (GuideLineLength long).
  void CreateLine(const engine::Vector3& start, const engine::Vector3& direction);
  void UpdateLinePosition(const engine::Vector3& forward);
};

}  // namespace player
