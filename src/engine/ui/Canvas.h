#pragma once
// A world-space surface of UI: the root of a tree of RectTransforms whose graphics it draws.
//
// Every frame, in LateUpdate, a root canvas lays out its tree (layout groups and fitters) and
// numbers its graphics in hierarchy order (Graphic::depth). When a camera draws, it emits one
// draw item per run of graphics sharing a texture and a mask, in that order, with the canvas's
// sortingOrder; all items of a canvas share one sort distance so the hierarchy order holds.
//
// Incremental: a drawing canvas keeps the list of its graphics (in draw order) and each one's
// mesh. The list is made again only when the tree's shape changed (objects added, removed,
// moved in the hierarchy, (de)activated; graphics, masks, groups and canvases enabled or
// disabled); a change confined to one run of objects in hierarchy order (cards added to a list,
// a branch shown) reads only that run, so adding to a long list costs what the addition does.
// Mask clips follow their rectangles each frame. A graphic's mesh is made again only when its
// mesh key changed (Graphic::WriteMeshKey); the canvas meshes only when a mesh, a place, a tint,
// an alpha or a clip changed.
// A canvas with zero scale or outside the camera's view emits nothing and does no work.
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
class RectMask2D;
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
  void OnEnable() override;
  void OnDisable() override;
  void CollectDraws(const DrawContext& context, std::vector<DrawItem>& out) override;

  // The graphics this drawing canvas draws, in order, with the canvas each belongs to (its
  // nearest one); valid until the tree changes. Brings the list up to date first.
  struct GraphicEntry {
    Graphic* graphic = nullptr;
    Canvas* owner = nullptr;
  };
  std::vector<GraphicEntry> DrawnGraphics();
  // The tree under the canvases above obj changed shape (callers: graphics, masks, groups).
  static void MarkStructureDirty(const SceneObject* obj);
  // Every canvas re-reads its tree (masks and groups, which are rare, use this).
  static void MarkAllStructureDirty();
  // Mesh rebuilds of this canvas so far (tests watch incremental updates with it).
  uint64_t meshBuilds() const { return meshBuilds_; }

 private:
  int sortingOrder_ = 0;
  uint64_t lastUpdateFrame_ = 0;
  bool updatedOnce_ = false;
  // Draw resources reused from frame to frame.
  uint64_t builtFrame_ = ~0ull;
  struct Slot {
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;
    // What the mesh was made of: a batch that comes out the same keeps its mesh (no upload), so
    // a picture changing on one card of a long list touches only that card's batch.
    std::vector<UIVertex> vertices;
    std::vector<int> indices;
  };
  std::vector<Slot> slots_;
  std::vector<UiBatch> lastBatches_;
  friend class GraphicRaycaster;
  void EnsureUpdated();

  struct Entry {
    Handle<Graphic> graphic;
    Canvas* owner = nullptr;
    int object = 0;     // the graphic's object's place in shape_
    int maskSlot = -1;  // the mask that clips it (masks_), or none
    bool grouped = false;  // a canvas group sits above: alpha is read each frame
    std::string key;
    std::vector<UIVertex> vertices;  // graphic-local
    std::vector<int> indices;
    RectTransform* rect = nullptr;  // the graphic's, while the tree keeps its shape
    Matrix4x4 toCanvas;
    Matrix4x4 graphicWorld, canvasWorld;  // toCanvas is made again only when these change
    // Ray casts: the graphic's world-to-local matrix for the world matrix it was made from.
    Matrix4x4 rayWorld, rayInverse;
    Vector3 rayNormal, rayOrigin;
    bool rayValid = false;
    Color tint;
    float alpha = 1;
    std::shared_ptr<Texture2D> texture;
    bool populated = false;
  };
  struct NestedCanvas {
    Handle<Canvas> canvas;
    bool enabled;
    bool overrideSorting;
  };
  // One object of the tree in hierarchy order: a change of parent, order or active flag shows.
  struct ShapeNode {
    const Transform* transform;
    const Transform* parent;
    bool active;
    // How the branch stood when read: its shape version and its number of nodes. Not part of
    // the shape (a version may change and the shape come back the same).
    std::uint64_t version = 0;
    int size = 1;
    bool operator==(const ShapeNode& o) const {
      return transform == o.transform && parent == o.parent && active == o.active;
    }
  };
  // A mask met in the tree, with the mask around it; its clip is made again each frame (scrolling
  // moves it) without a walk of the tree.
  struct MaskSlot {
    Handle<RectMask2D> mask;
    int outer = -1;
    ClipRect clip;
  };
  // Brings entries_ up to date with the tree; true when it was made again.
  bool ValidateStructure();
  // Same, at most once a frame unless something marked the tree (pointers ask per ray).
  void ValidateStructureThisFrame();
  uint64_t validatedFrame_ = ~0ull;
  // Whether something outside the shape (canvases, masks, groups) changed: the whole tree is read.
  bool NeedsFullRebuild() const;
  void RebuildStructure();
  // The tree changed in one run of objects (cards added to a list, a branch shown or hidden):
  // only that run is read again and its graphics spliced into the list. False when the change
  // is not of that kind (a canvas or mask inside the run, a marked object outside it).
  bool SpliceStructure(std::vector<ShapeNode>& now);  // takes now's nodes when it splices
  void FinishStructure();
  // Makes the masks' clips again; true when one moved.
  bool RefreshClips();
  // Brings each entry's mesh, place, tint and alpha up to date; true when anything changed.
  bool RefreshEntries();
  void BuildMeshes();
  std::vector<UiBatch> AssembleBatches() const;
  // Each entry on its own: a list of hundreds of graphics grows without moving them all at once
  // (a move of every mesh and matrix in one frame).
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<ShapeNode> shape_;
  std::vector<MaskSlot> masks_;
  // Objects whose graphics or layout controllers were enabled or disabled since the last read.
  std::vector<Handle<SceneObject>> marked_;
  bool markedTooMany_ = false;
  std::vector<NestedCanvas> nested_;
  std::vector<Handle<Canvas>> alone_;  // nested canvases under this one that draw on their own
  bool structureDirty_ = true;
  bool hasLayoutControllers_ = false;
  bool laidOut_ = false;
  bool meshesStale_ = true;  // the list changed since the meshes were made
  uint64_t epoch_ = 0;
  uint64_t refreshedFrame_ = ~0ull;
  // rootCanvas / drawingCanvas of this frame (per frame and parent).
  mutable uint64_t chainFrame_ = ~0ull;
  mutable const Transform* chainParent_ = nullptr;
  mutable Canvas* root_ = nullptr;
  mutable Canvas* drawing_ = nullptr;
  void ResolveChain() const;
  uint64_t meshBuilds_ = 0;
};

}  // namespace engine
