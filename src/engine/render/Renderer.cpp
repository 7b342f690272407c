/*
 * Keeps the renderer's entry in DrawSources in step with its enabled state and manages its
 * materials. instanced_ runs parallel to materials_ and marks the slots that hold this renderer's
 * own material. The shared setters clear the marks, the own-material setters set them, and
 * material() and materials() copy a slot only while it is unmarked.
 */
#include "engine/render/Renderer.h"

namespace engine {

// Covers destruction without a preceding OnDisable, so no entry for a dead renderer stays behind.
Renderer::~Renderer() { DrawSources::Remove(*this); }
void Renderer::OnEnable() { DrawSources::Add(*this, *this); }
void Renderer::OnDisable() { DrawSources::Remove(*this); }

void Renderer::set_sharedMaterial(std::shared_ptr<Material> m) {
  // Only slot 0 is replaced; further slots keep their materials and marks.
  if (materials_.empty()) {
    materials_.push_back(std::move(m));
    instanced_.push_back(false);
  } else {
    materials_[0] = std::move(m);
    instanced_[0] = false;
  }
}

void Renderer::set_sharedMaterials(std::vector<std::shared_ptr<Material>> m) {
  materials_ = std::move(m);
  instanced_.assign(materials_.size(), false);
}

std::shared_ptr<Material> Renderer::material() {
  if (materials_.empty() || !materials_[0]) return nullptr;
  if (!instanced_[0]) {
    materials_[0] = std::make_shared<Material>(*materials_[0]);
    materials_[0]->name += " (Instance)";
    instanced_[0] = true;
  }
  return materials_[0];
}

void Renderer::set_material(std::shared_ptr<Material> m) {
  set_sharedMaterial(std::move(m));
  // Must follow set_sharedMaterial, which creates slot 0 if needed and clears its mark.
  instanced_[0] = true;
}

std::vector<std::shared_ptr<Material>> Renderer::materials() {
  for (size_t i = 0; i < materials_.size(); ++i)
    if (materials_[i] && !instanced_[i]) {
      materials_[i] = std::make_shared<Material>(*materials_[i]);
      materials_[i]->name += " (Instance)";
      instanced_[i] = true;
    }
  return materials_;
}

void Renderer::set_materials(std::vector<std::shared_ptr<Material>> m) {
  materials_ = std::move(m);
  instanced_.assign(materials_.size(), true);
}

}  // namespace engine
