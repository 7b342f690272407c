/*
 * Turns the mesh of the object's MeshFilter into one DrawItem per sub-mesh that has triangles and
 * a material. Bounds, culling and drawing all go through filter(), which keeps the component in a
 * handle and looks it up again once the handle is empty or its target is due for destruction.
 */
#include "engine/render/MeshRenderer.h"

#include "engine/core/SceneObject.h"
#include "engine/render/MeshFilter.h"

namespace engine {

// The filter found last time, while it lives (no look-up per frame).
MeshFilter* MeshRenderer::filter() const {
  MeshFilter* f = filter_.get();
  if (!f || f->destroyRequested()) {
    f = GetComponent<MeshFilter>();
    filter_ = Handle<MeshFilter>(f);
  }
  return f;
}

std::optional<Bounds> MeshRenderer::CullingBounds() const { return bounds(); }

Bounds MeshRenderer::bounds() const {
  auto* f = filter();
  // Without a mesh the result is a zero-size box at the object's position.
  if (!f || !f->sharedMesh()) return Bounds(transform().position(), Vector3::zero());
  return Bounds::Transform(f->sharedMesh()->bounds(), transform().localToWorldMatrix());
}

void MeshRenderer::CollectDraws(const DrawContext&, std::vector<DrawItem>& out) {
  auto* f = filter();
  if (!f || !f->sharedMesh() || materials_.empty()) return;
  const auto& mesh = f->sharedMesh();
  Bounds b = bounds();
  for (int s = 0; s < mesh->subMeshCount(); ++s) {
    // With 2 materials, sub-meshes 0, 1 and 2 take materials 0, 1 and 1. The early return on an
    // empty list keeps size() - 1 from wrapping.
    const auto& m = materials_[std::min<size_t>(static_cast<size_t>(s), materials_.size() - 1)];
    if (!m || mesh->GetTriangles(s).empty()) continue;
    DrawItem d;
    d.mesh = mesh;
    d.subMesh = s;
    d.material = m;
    d.localToWorld = transform().localToWorldMatrix();
    d.sortingOrder = sortingOrder;
    d.worldBounds = b;
    out.push_back(std::move(d));
  }
}

}  // namespace engine
