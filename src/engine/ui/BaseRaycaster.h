#pragma once
// A source of pointer hits (a canvas's graphics, the scene's colliders). Enabled ray casters on
// active objects register themselves; the event system asks all of them and sorts the hits:
//   1. sortOrderPriority, then renderOrderPriority, of the ray casters (higher first),
//   2. sortingOrder of the hit (its canvas's; higher first),
//   3. depth, between hits of one ray caster (higher first: drawn above),
//   4. distance along the ray (nearer first), 5. the order of the hits.
#include <vector>

#include "engine/core/Component.h"
#include "engine/ui/EventData.h"

namespace engine {

class Camera;

class BaseRaycaster : public Component {
 public:
  ~BaseRaycaster() override;
  virtual void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) = 0;
  // The camera pointer rays of mouse and touch come from (none: Camera::main()).
  virtual Camera* eventCamera() const;
  virtual int sortOrderPriority() const;
  virtual int renderOrderPriority() const;

  void OnEnable() override;
  void OnDisable() override;

  // Enabled ray casters on active objects, in the order they were enabled.
  static std::vector<BaseRaycaster*> All();
};

}  // namespace engine
