#pragma once
// A sprite (or a plain colour without one) stretched over the rectangle, optionally filled only
// in part: horizontally, vertically or radially (a pie from a corner, an edge or the centre).
#include <memory>

#include "engine/render/Texture2D.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"

namespace engine {

class Sprite;

class Image : public Graphic, public ILayoutElement {
 public:
  enum class Type { Simple, Sliced, Tiled, Filled };  // sliced and tiled draw as simple
  enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };
  // fillOrigin values per method.
  enum class OriginHorizontal { Left = 0, Right = 1 };
  enum class OriginVertical { Bottom = 0, Top = 1 };
  enum class Origin90 { BottomLeft = 0, TopLeft = 1, TopRight = 2, BottomRight = 3 };
  enum class Origin180 { Bottom = 0, Left = 1, Top = 2, Right = 3 };
  enum class Origin360 { Bottom = 0, Right = 1, Top = 2, Left = 3 };

  std::shared_ptr<Sprite> sprite() const { return sprite_; }
  void set_sprite(std::shared_ptr<Sprite> s) { sprite_ = std::move(s); }
  // Drawn instead of sprite while set.
  std::shared_ptr<Sprite> overrideSprite;

  Type type = Type::Simple;
  bool preserveAspect = false;
  FillMethod fillMethod = FillMethod::Radial360;
  float fillAmount() const { return fillAmount_; }
  void set_fillAmount(float v);  // clamped to 0..1
  bool fillClockwise = true;
  int fillOrigin = 0;

  std::shared_ptr<Texture2D> mainTexture() const override;
  void OnPopulateMesh(VertexHelper& vh) override;
  void WriteMeshKey(MeshKey& key) const override;
  // Sizes the rectangle to the sprite's pixels.
  void SetNativeSize();

  float minWidth() const override { return 0; }
  float minHeight() const override { return 0; }
  float preferredWidth() const override;
  float preferredHeight() const override;

 private:
  std::shared_ptr<Sprite> activeSprite() const { return overrideSprite ? overrideSprite : sprite_; }
  std::shared_ptr<Sprite> sprite_;
  float fillAmount_ = 1;
};

// A texture (a video frame, a picture) with a UV rectangle.
class RawImage : public Graphic {
 public:
  std::shared_ptr<Texture2D> texture;
  Rect uvRect{0, 0, 1, 1};
  std::shared_ptr<Texture2D> mainTexture() const override { return texture; }
  void OnPopulateMesh(VertexHelper& vh) override;
  void WriteMeshKey(MeshKey& key) const override;
};

}  // namespace engine
