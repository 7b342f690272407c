/*
 * Builds sprites from a pixel rectangle of a texture and derives their local bounds and UVs from
 * it. Create checks the texture, rectangle and scale up front, and the divisions in bounds() and
 * textureRect() rely on those checks.
 */
#include "engine/render/Sprite.h"

#include <stdexcept>

namespace engine {

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, const Rect& rect, const Vector2& pivot,
                                       float pixelsPerUnit) {
  if (!texture) throw std::invalid_argument("Sprite: no texture");
  if (rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0 || rect.xMax() > texture->width() ||
      rect.yMax() > texture->height())
    throw std::invalid_argument("Sprite: rect outside the texture");
  if (pixelsPerUnit <= 0) throw std::invalid_argument("Sprite: pixelsPerUnit must be positive");
  auto s = std::make_shared<Sprite>();
  s->texture_ = std::move(texture);
  s->rect_ = rect;
  s->pivot_ = pivot;
  s->pixelsPerUnit_ = pixelsPerUnit;
  s->name = s->texture_->name;
  return s;
}

Bounds Sprite::bounds() const {
  Vector2 size(rect_.width / pixelsPerUnit_, rect_.height / pixelsPerUnit_);
  // A 200 x 100 pixel rect at 100 pixels per unit with pivot (0.5, 0) spans x -1 to 1 and y 0 to
  // 1.
  Vector2 mn(-pivot_.x * size.x, -pivot_.y * size.y);
  Bounds b;
  b.SetMinMax(Vector3(mn.x, mn.y, 0), Vector3(mn.x + size.x, mn.y + size.y, 0));
  return b;
}

Rect Sprite::textureRect() const {
  float w = static_cast<float>(texture_->width()), h = static_cast<float>(texture_->height());
  // In a texture 256 pixels wide, a rect with x 64 and width 32 gives u 0.25 and width 0.125.
  return {rect_.x / w, rect_.y / h, rect_.width / w, rect_.height / h};
}

}  // namespace engine
