/*
 * Draws a sprite as a four-vertex quad that is kept between calls and rebuilt when the sprite,
 * colour or a flip flag differs from the values recorded at the last build. CollectDraws then
 * refreshes a private copy of the first material, puts the sprite's texture on it and emits one
 * DrawItem.
 */
#include "engine/render/SpriteRenderer.h"

#include "engine/core/SceneObject.h"

namespace engine {

SpriteRenderer::SpriteRenderer() { set_sharedMaterial(std::make_shared<Material>("Sprites/Default")); }

Bounds SpriteRenderer::bounds() const {
  if (!sprite_) return Bounds(transform().position(), Vector3::zero());
  return Bounds::Transform(sprite_->bounds(), transform().localToWorldMatrix());
}

void SpriteRenderer::CollectDraws(const DrawContext&, std::vector<DrawItem>& out) {
  if (!sprite_ || materials_.empty() || !materials_[0]) return;
  if (!quad_ || builtFor_ != sprite_.get() || builtColor_ != color || builtFlipX_ != flipX || builtFlipY_ != flipY) {
    Bounds b = sprite_->bounds();
    Vector3 mn = b.min(), mx = b.max();
    Rect uv = sprite_->textureRect();
    float u0 = uv.xMin(), u1 = uv.xMax(), v0 = uv.yMin(), v1 = uv.yMax();
    // Flipping swaps UVs and leaves the corners where they are, so winding and bounds stay the
    // same and the picture mirrors within its rectangle, not around the pivot.
    if (flipX) std::swap(u0, u1);
    if (flipY) std::swap(v0, v1);
    quad_ = std::make_shared<Mesh>();
    quad_->name = "Sprite";
    quad_->set_vertices({{mn.x, mn.y, 0}, {mx.x, mn.y, 0}, {mn.x, mx.y, 0}, {mx.x, mx.y, 0}});
    quad_->set_uv({{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}});
    quad_->set_colors({color, color, color, color});
    // Corners are lower-left, lower-right, upper-left, upper-right, so both triangles run
    // clockwise seen from -Z.
    quad_->set_triangles({0, 2, 1, 2, 3, 1});
    builtFor_ = sprite_.get();
    builtColor_ = color;
    builtFlipX_ = flipX;
    builtFlipY_ = flipY;
  }
  // The sprite's texture goes on a private copy, so the shared material stays untouched.
  if (!drawMaterial_ || drawMaterial_->shader() != materials_[0]->shader()) drawMaterial_ = std::make_shared<Material>(*materials_[0]);
  // Repeated on each call so that edits to the source material show up, and done before
  // set_mainTexture so that the copy does not replace the sprite's texture.
  drawMaterial_->CopyPropertiesFromMaterial(*materials_[0]);
  drawMaterial_->set_mainTexture(sprite_->texture());
  DrawItem d;
  d.mesh = quad_;
  d.material = drawMaterial_;
  d.localToWorld = transform().localToWorldMatrix();
  d.sortingOrder = sortingOrder;
  d.worldBounds = bounds();
  out.push_back(std::move(d));
}

}  // namespace engine
