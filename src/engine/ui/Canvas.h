#pragma once
// A world-space surface of UI: the root of a tree of RectTransforms whose graphics it draws.
//
// Every frame, in LateUpdate, a root canvas lays out its tree (layout groups and fitters) and
// numbers its graphics in hierarchy order (Graphic::depth). When a camera draws, it emits one
// draw item per run of graphics sharing a texture and a mask, in that order, with the canvas's
// sortingOrder; all items of a canvas share one sort distance so the hierarchy order holds.
// A nested canvas draws with its parent unless it overrides sorting, then it draws on its own
// with its own sortingOrder (drop-down lists do this to stay above the rest).
// The canvas's own RectTransform gives its size in canvas units; its scale maps units to
// metres (0.001 makes 1000 units a metre).
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/render/DrawList.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Camera;
class Mesh;
class Material;
class RectTransform;
class Texture2D;

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

// One draw of a canvas: graphics in a row sharing a texture and a clip.
struct UiBatch {
  std::shared_ptr<Texture2D> texture;  // none: plain colour
  std::optional<ClipRect> clip;
  std::vector<UIVertex> vertices;      // canvas-local space
  std::vector<int> indices;
  std::vector<const Graphic*> graphics;
};

class Canvas : public Component, public IDrawSource {
 public:
  Canvas();
  ~Canvas() override;

  // Only world space is drawn; the other modes draw as world space too.
  RenderMode renderMode = RenderMode::WorldSpace;
  // The camera of this canvas's pointer events (none: Camera::main()).
  Handle<Camera> worldCamera;
  Camera* eventCamera() const;

  int sortingOrder() const;
  void set_sortingOrder(int order) { sortingOrder_ = order; }
  bool overrideSorting = false;
  // Glyphs are rasterised at font size x this many pixels per canvas unit.
  float dynamicPixelsPerUnit = 2;
  float referencePixelsPerUnit = 100;

  bool isRootCanvas() const;
  Canvas* rootCanvas() const;
  // The canvas that draws this one's graphics (itself, or the nearest one that sorts alone).
  Canvas* drawingCanvas() const;
  RectTransform* rectTransform() const;

  // Layout and graphic numbering for this root canvas now.
  void UpdateCanvas();
  uint64_t lastUpdateFrame() const { return lastUpdateFrame_; }
  // Every root canvas of the scene, now (after code moved or resized UI in this frame).
  static void ForceUpdateCanvases();

  // The batches of this drawing canvas, built now.
  std::vector<UiBatch> BuildBatches();

  void LateUpdate() override;
  void CollectDraws(const DrawContext& context, std::vector<DrawItem>& out) override;

 private:
  int sortingOrder_ = 0;
  uint64_t lastUpdateFrame_ = 0;
  bool updatedOnce_ = false;
  // Draw resources reused from frame to frame.
  uint64_t builtFrame_ = ~0ull;
  struct Slot {
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;
  };
  std::vector<Slot> slots_;
  std::vector<UiBatch> lastBatches_;
  friend class GraphicRaycaster;
  void EnsureUpdated();
};

}  // namespace engine
