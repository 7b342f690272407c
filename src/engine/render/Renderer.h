#pragma once
// Base of the components that draw. enabled() switches drawing off (and off the draw list).
// Materials: sharedMaterial()/sharedMaterials() are the assets as given; material()/materials()
// give this renderer its own instance copies on first use (the engine the scene code was written
// for does the same), so tinting one renderer does not tint every user of the asset.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Bounds.h"
#include "engine/render/DrawList.h"
#include "engine/render/Material.h"

namespace engine {

class Renderer : public Component, public IDrawSource {
 public:
  ~Renderer() override;
  int sortingOrder = 0;

  // Renderers join the draw list while enabled and active.
  void OnEnable() override;
  void OnDisable() override;

  std::shared_ptr<Material> sharedMaterial() const { return materials_.empty() ? nullptr : materials_[0]; }
  void set_sharedMaterial(std::shared_ptr<Material> m);
  const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return materials_; }
  void set_sharedMaterials(std::vector<std::shared_ptr<Material>> m);

  // This renderer's own copy of the first material (made on first use); nullptr without one.
  std::shared_ptr<Material> material();
  // Uses m as this renderer's own material (no copy is made).
  void set_material(std::shared_ptr<Material> m);
  std::vector<std::shared_ptr<Material>> materials();
  void set_materials(std::vector<std::shared_ptr<Material>> m);

  // World-space bounds.
  virtual Bounds bounds() const = 0;
  // Drawable now: enabled, on an active object.
  bool isVisible() const { return isActiveAndEnabled(); }

 protected:
  std::vector<std::shared_ptr<Material>> materials_;
  std::vector<bool> instanced_;
};

}  // namespace engine
