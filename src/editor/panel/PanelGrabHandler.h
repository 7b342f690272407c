#pragma once
// The grab handle of the editor's window. Held by a controller, the window follows it, stays
// level (no roll) about the point where it was taken, and the pad's y pushes it away or pulls it
// closer (0.15 m per frame at full deflection). Refused while the thumb is on the radial menu,
// which fades out while the window is held.
#include "engine/core/Object.h"
#include "engine/math/Vector3.h"
#include "player/objects/GrabbableObjectHandler.h"

namespace editor {

class PanelGrabHandler : public player::GrabbableObjectHandler {
 public:
  static constexpr float PushSpeed = 0.15f;

  engine::Handle<engine::Transform> PanelRoot;
  engine::Vector3 grabbedLocalPoint;

  bool CanBeGrabbed() const override;
  void Grab(engine::Transform* controller) override;
  void Ungrab(bool force) override;
  void Update() override;
};

}  // namespace editor
