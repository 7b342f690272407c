#pragma once
// Base of everything a canvas draws (images, texts). A graphic fills a VertexHelper in its
// RectTransform's local space; its canvas gathers them in hierarchy order (children above their
// parent, later siblings above earlier ones), tints them and draws them.
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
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

// The inputs of a graphic's mesh as bytes: equal keys give equal meshes, so the canvas reuses the
// mesh it made last time.
class MeshKey {
 public:
  template <typename T>
  void Put(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    bytes_.append(reinterpret_cast<const char*>(&v), sizeof(T));
  }
  void Put(const std::string& s) {
    Put(s.size());
    bytes_.append(s);
  }
  void Clear() { bytes_.clear(); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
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
  // Everything OnPopulateMesh reads (default: rectangle and colour). A subclass that reads more
  // adds it, or calls SetVerticesDirty when it changes.
  virtual void WriteMeshKey(MeshKey& key) const;
  // Whether a hit at this local point counts (after the rectangle test).
  virtual bool IsRaycastLocationValid(const Vector2& localPoint) const { return true; }

  void SetAnimatedAlpha(float a) override { color_.a = a; }
  // The canvas compares mesh keys each frame, so setters need not mark anything; these force a
  // rebuild of this graphic's mesh for inputs a key cannot see.
  void SetAllDirty() { ++dirtySerial_; }
  void SetVerticesDirty() { ++dirtySerial_; }
  void SetLayoutDirty() { ++dirtySerial_; }

  // Canvases keep the list of their graphics: joining and leaving it happens here.
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class Canvas;
  Color color_ = Color::white();
  int depth_ = -1;
  uint64_t dirtySerial_ = 0;
  mutable Transform* rectFor_ = nullptr;
  mutable RectTransform* rect_ = nullptr;
  Color tintFrom_ = Color::white();
  Color tintTo_ = Color::white();
  double tintStart_ = 0;
  float tintDuration_ = 0;
  bool tintRealtime_ = true;
};

}  // namespace engine
