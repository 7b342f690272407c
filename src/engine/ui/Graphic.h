#pragma once
// Base of everything a canvas draws (images, texts). A graphic fills a VertexHelper in its
// RectTransform's local space; its canvas gathers them in hierarchy order (children above their
// parent, later siblings above earlier ones), tints them and draws them.
#include <memory>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace engine {

class Canvas;
class RectTransform;
class Texture2D;

struct UIVertex {
  Vector3 position;
  Color color = Color::white();
  Vector2 uv;
};

class VertexHelper {
 public:
  void Clear() {
    vertices_.clear();
    indices_.clear();
  }
  int currentVertCount() const { return static_cast<int>(vertices_.size()); }
  int AddVert(const Vector3& p, const Color& c, const Vector2& uv) {
    vertices_.push_back({p, c, uv});
    return currentVertCount() - 1;
  }
  void AddTriangle(int a, int b, int c) { indices_.insert(indices_.end(), {a, b, c}); }
  // An axis-aligned quad (lower-left min, upper-right max) with its texture rectangle.
  void AddQuad(const Vector2& min, const Vector2& max, const Vector2& uvMin, const Vector2& uvMax, const Color& c);
  const std::vector<UIVertex>& vertices() const { return vertices_; }
  const std::vector<int>& indices() const { return indices_; }

 private:
  std::vector<UIVertex> vertices_;
  std::vector<int> indices_;
};

class Graphic : public Component, public IAlphaAnimatable {
 public:
  Color color() const { return color_; }
  void set_color(const Color& c) { color_ = c; }
  bool raycastTarget = true;

  RectTransform* rectTransform() const;
  // The nearest canvas on this object or above.
  Canvas* canvas() const;
  // Draw order in its root canvas, -1 until the canvas has placed it (or while hidden).
  int depth() const { return depth_; }

  // The colour multiplier of selectable transitions, fading from its last value.
  Color tint() const;
  void CrossFadeColor(const Color& target, float duration, bool ignoreTimeScale, bool useAlpha);

  virtual std::shared_ptr<Texture2D> mainTexture() const { return nullptr; }
  // Default: the rectangle in color.
  virtual void OnPopulateMesh(VertexHelper& vh);
  // Whether a hit at this local point counts (after the rectangle test).
  virtual bool IsRaycastLocationValid(const Vector2& localPoint) const { return true; }

  void SetAnimatedAlpha(float a) override { color_.a = a; }
  // The canvas rebuilds its meshes every frame; these exist for code written against
  // dirty-marking toolkits and do nothing.
  void SetAllDirty() {}
  void SetVerticesDirty() {}
  void SetLayoutDirty() {}

 private:
  friend class Canvas;
  Color color_ = Color::white();
  int depth_ = -1;
  Color tintFrom_ = Color::white();
  Color tintTo_ = Color::white();
  double tintStart_ = 0;
  float tintDuration_ = 0;
  bool tintRealtime_ = true;
};

}  // namespace engine
