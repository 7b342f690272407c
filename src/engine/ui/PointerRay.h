#pragma once
// A pointer along this object's forward axis (a gaze from the camera, a controller or hand ray),
// handed to the current event system every frame while enabled. pressed is set by whoever reads
// the device's button. The event system sees it from its next pass (it may be one frame late
// when this component updates after the event system).
#include <limits>

#include "engine/core/Component.h"
#include "engine/math/Vector2.h"
#include "engine/ui/EventData.h"

namespace engine {

class PointerRay : public Component {
 public:
  int pointerId = 100;
  PointerKind kind = PointerKind::ControllerRay;
  bool pressed = false;
  Vector2 scrollDelta;  // sent once, then cleared
  float maxDistance = std::numeric_limits<float>::infinity();

  // The ray as the event system will see it.
  Ray ray() const;
  void Update() override;
  void OnDisable() override;
};

}  // namespace engine
