#pragma once
// Pointer hits on the graphics of one canvas (the one on its object; nested canvases need their
// own). A graphic is hit when the ray meets its rectangle in front of the ray's origin, it is a
// ray-cast target, drawn, not masked out there, not under a canvas group that stops ray casts,
// and (with ignoreReversedGraphics) faces the ray. With blockingObjects, colliders in
// blockingMask that the ray meets first hide the graphics behind them.
//
// PhysicsRaycaster: pointer hits on the scene's colliders (in eventMask), nearest first.
#include "engine/core/Object.h"
#include "engine/physics/Physics.h"
#include "engine/ui/BaseRaycaster.h"

namespace engine {

class Canvas;

class GraphicRaycaster : public BaseRaycaster {
 public:
  enum class BlockingObjects { None, TwoD, ThreeD, All };
  bool ignoreReversedGraphics = true;
  BlockingObjects blockingObjects = BlockingObjects::None;
  int blockingMask = Physics::AllLayers;

  Canvas* canvas() const;
  void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) override;
  Camera* eventCamera() const override;
  // Overlay canvases sort by their order first; world-space canvases by the hits' sortingOrder.
  int sortOrderPriority() const override;
  int renderOrderPriority() const override;

 private:
  mutable Handle<Canvas> canvas_;  // the canvas found last (no look-up per pointer)
};

class PhysicsRaycaster : public BaseRaycaster {
 public:
  int eventMask = Physics::DefaultRaycastLayers;
  float maxRayIntersections = 0;  // 0: all
  void Raycast(const PointerEventData& eventData, std::vector<RaycastResult>& results) override;
};

}  // namespace engine
