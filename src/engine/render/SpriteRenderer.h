#pragma once
// Draws a sprite as a quad in the object's XY plane (seen from -Z and, being two-sided, from +Z),
// sized rect / pixelsPerUnit around the pivot, tinted by color, with "Sprites/Default" unless a
// material is given.
#include <memory>

#include "engine/math/Color.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"

namespace engine {

class SpriteRenderer : public Renderer {
 public:
  SpriteRenderer();
  Color color = Color::white();
  bool flipX = false;
  bool flipY = false;

  const std::shared_ptr<Sprite>& sprite() const { return sprite_; }
  void set_sprite(std::shared_ptr<Sprite> s) { sprite_ = std::move(s); }

  Bounds bounds() const override;
  void CollectDraws(const DrawContext& context, std::vector<DrawItem>& out) override;

 private:
  std::shared_ptr<Sprite> sprite_;
  std::shared_ptr<Mesh> quad_;
  std::shared_ptr<Material> drawMaterial_;
  // What quad_ was built from.
  const Sprite* builtFor_ = nullptr;
  Color builtColor_;
  bool builtFlipX_ = false, builtFlipY_ = false;
};

}  // namespace engine
