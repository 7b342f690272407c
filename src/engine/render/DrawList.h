#pragma once
// What a camera draws in one frame, and how it is sorted. Both backends use this; tests read it.
//
// Anything that draws implements IDrawSource on a component (renderers do; the UI toolkit's
// canvases may emit their quads directly) and joins DrawSources while it is enabled and active
// (OnEnable / OnDisable / destructor). Each frame, for each camera, BuildDrawList asks every
// registered source whose layer the camera sees for its items, drops those outside the camera's
// view (frustum), then sorts:
//   1. opaque items (material queue <= RenderQueue::GeometryLast), by queue, then texture and
//      material (fewer state changes), then front to back;
//   2. transparent items, by sortingOrder, then queue, then back to front (sortDistance, by
//      default the camera's distance to the item's world-bounds centre), then emission order.
// A UI canvas keeps its hierarchy order by giving all its items one sortDistance (the canvas's
// own distance): equal keys keep emission order.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/math/Matrix4x4.h"
#include "engine/math/Rect.h"
#include "engine/render/Bounds.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

class Camera;
class Component;
class Scene;

// Fragments outside rect (in the plane given by worldToClip, x and y) are dropped: masks of
// scrolling UI.
struct ClipRect {
  Matrix4x4 worldToClip;
  Rect rect;
};

struct DrawItem {
  std::shared_ptr<Mesh> mesh;
  int subMesh = 0;
  std::shared_ptr<Material> material;
  Matrix4x4 localToWorld;
  int sortingOrder = 0;
  std::optional<float> sortDistance;   // default: distance to worldBounds.center
  std::optional<CullMode> cull;        // default: the material's
  std::optional<ClipRect> clip;
  Bounds worldBounds;                  // filled by BuildDrawList when left empty
  const Component* source = nullptr;   // set by BuildDrawList
  // Filled by BuildDrawList.
  int renderQueue = 0;
  float distance = 0;
  uint64_t sequence = 0;
  uint64_t textureId = 0;  // opaque items: the main texture's id (0: none)
};

// The camera's view volume as six planes (normals inward); a box outside any plane is not seen.
struct Frustum {
  Vector4 planes[6];
  // Everything passes (the default, for callers without a camera).
  bool infinite = true;
  static Frustum FromMatrix(const Matrix4x4& worldToClip);
  bool Intersects(const Bounds& b) const;
};

struct DrawContext {
  const Camera* camera = nullptr;
  Vector3 cameraPosition;
  Vector3 cameraForward{0, 0, 1};
  Frustum frustum;
};

class IDrawSource {
 public:
  virtual ~IDrawSource() = default;
  // Appends this frame's items (mesh, material and localToWorld at least).
  virtual void CollectDraws(const DrawContext& context, std::vector<DrawItem>& out) = 0;
  // World bounds of everything this source would draw, when it knows them cheaply (renderers);
  // a source outside the camera's view is then not asked for its items at all.
  virtual std::optional<Bounds> CullingBounds() const { return std::nullopt; }

 private:
  friend struct DrawSources;
  uint64_t drawSequence_ = 0;  // first registration: the order among equal sort keys
};

// The sources that draw now, in the order they first registered.
struct DrawSources {
  static void Add(Component& component, IDrawSource& source);
  static void Remove(const Component& component);
  struct Entry {
    Component* component;
    IDrawSource* source;
  };
  static const std::vector<Entry>& All();
};

struct CameraDrawList {
  std::vector<DrawItem> items;  // sorted: opaque first, then transparent
  size_t opaqueCount = 0;
};

CameraDrawList BuildDrawList(Scene& scene, const Camera& camera);
// Same, reusing list's storage.
void BuildDrawList(Scene& scene, const Camera& camera, CameraDrawList& list);

}  // namespace engine
