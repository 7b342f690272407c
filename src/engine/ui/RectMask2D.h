#pragma once
// Clips the graphics below it to its rectangle, for drawing and for pointer hits (scroll views).
#include "engine/core/Component.h"
#include "engine/math/Vector3.h"

namespace engine {

class RectTransform;

class RectMask2D : public Component {
 public:
  RectTransform* rectTransform() const;
  // Whether a world point (on the mask's plane) lies inside the mask.
  bool Contains(const Vector3& worldPoint) const;
  // True when every enabled mask on obj's ancestors (obj included) contains the point.
  static bool PassesMasks(const class SceneObject* obj, const Vector3& worldPoint);
  // Canvases re-read their trees when a mask comes or goes.
  void OnEnable() override;
  void OnDisable() override;
};

// The stencil mask of other toolkits clips like a RectMask2D here.
class Mask : public RectMask2D {
 public:
  bool showMaskGraphic = true;
};

}  // namespace engine
