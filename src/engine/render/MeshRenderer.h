#pragma once
// Draws the MeshFilter's mesh of its object: sub-mesh i with material i (the last material for
// sub-meshes beyond the list). Nothing is drawn without a mesh or a material.
#include "engine/render/MeshFilter.h"
#include "engine/render/Renderer.h"

namespace engine {

class MeshRenderer : public Renderer {
 public:
  Bounds bounds() const override;
  void CollectDraws(const DrawContext& context, std::vector<DrawItem>& out) override;
  std::optional<Bounds> CullingBounds() const override;

 private:
  MeshFilter* filter() const;
  mutable Handle<MeshFilter> filter_;
};

}  // namespace engine
