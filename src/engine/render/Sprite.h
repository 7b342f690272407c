#pragma once
// A rectangle of a texture with a pivot, shown by SpriteRenderer and the UI toolkit.
#include <memory>
#include <string>

#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"
#include "engine/render/Bounds.h"
#include "engine/render/Texture2D.h"

namespace engine {

class Sprite {
 public:
  // rect in texture pixels (origin lower-left); pivot normalised to the rect (0,0 = lower-left).
  // Throws std::invalid_argument for a missing texture or a rect outside it.
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, const Rect& rect, const Vector2& pivot,
                                        float pixelsPerUnit = 100.0f);

  std::string name;
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  const Rect& rect() const { return rect_; }
  // Pivot in pixels from the rect's lower-left corner, like the engine the scene code used.
  Vector2 pivot() const { return {pivot_.x * rect_.width, pivot_.y * rect_.height}; }
  Vector2 normalizedPivot() const { return pivot_; }
  float pixelsPerUnit() const { return pixelsPerUnit_; }
  // Local bounds in units (rect / pixelsPerUnit, offset by the pivot).
  Bounds bounds() const;
  // UV rectangle of the sprite in its texture.
  Rect textureRect() const;

 private:
  std::shared_ptr<Texture2D> texture_;
  Rect rect_;
  Vector2 pivot_;
  float pixelsPerUnit_ = 100.0f;
};

}  // namespace engine
