#pragma once
// A Transform with a rectangle, placed relative to its parent's rectangle.
//
//   size           = parent size * (anchorMax - anchorMin) + sizeDelta
//   rect           = (-pivot * size, size), in the object's local space
//   localPosition  = parent rect min + parent size * lerp(anchorMin, anchorMax, pivot)
//                    + anchoredPosition              (x and y; z is kept)
// Without a RectTransform parent the parent size is 0 and anchoredPosition is localPosition.
// anchoredPosition is kept when the parent's rectangle changes (children follow their anchors);
// a localPosition written through Transform is taken as it is and anchoredPosition derived from
// it. Add it with AddComponent<RectTransform>(): it replaces the object's plain Transform.
#include "engine/core/Transform.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector2.h"

namespace engine {

class RectTransform : public Transform {
 public:
  enum class Axis { Horizontal = 0, Vertical = 1 };
  enum class Edge { Left, Right, Top, Bottom };

  RectTransform();

  Vector2 anchorMin() const { return anchorMin_; }
  void set_anchorMin(const Vector2& v);
  Vector2 anchorMax() const { return anchorMax_; }
  void set_anchorMax(const Vector2& v);
  Vector2 pivot() const { return pivot_; }
  void set_pivot(const Vector2& v);
  Vector2 sizeDelta() const { return sizeDelta_; }
  void set_sizeDelta(const Vector2& v);
  Vector2 anchoredPosition() const;
  void set_anchoredPosition(const Vector2& v);
  Vector3 anchoredPosition3D() const;
  void set_anchoredPosition3D(const Vector3& v);
  // Corners relative to the anchors: offsetMin = lower-left, offsetMax = upper-right.
  Vector2 offsetMin() const;
  void set_offsetMin(const Vector2& v);
  Vector2 offsetMax() const;
  void set_offsetMax(const Vector2& v);

  Rect rect() const;
  Vector2 size() const { return rect().size(); }
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);
  // Anchors at the parent's full rectangle, no offsets (the child covers its parent).
  void Stretch();

  // Lower-left, upper-left, upper-right, lower-right.
  void GetLocalCorners(Vector3 corners[4]) const;
  void GetWorldCorners(Vector3 corners[4]) const;

  RectTransform* parentRect() const;
  // Re-applies anchored positions below this one (after changes made through Transform).
  void ForceUpdateRectTransforms();

  // Bumped whenever this rectangle's size or place may have changed.
  uint64_t rectVersion() const { return version_; }

 private:
  template <typename F>
  void ChangeRect(F mutate);
  Vector2 AnchorReference() const;
  Vector2 ParentSize() const;
  void Sync() const;
  void Apply();
  void ParentRectChanged();

  Vector2 anchorMin_{0.5f, 0.5f};
  Vector2 anchorMax_{0.5f, 0.5f};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 sizeDelta_{100, 100};
  mutable Vector2 anchored_{0, 0};
  mutable Vector2 applied_{0, 0};  // localPosition xy written last
  mutable const Transform* appliedParent_ = nullptr;
  mutable bool synced_ = false;
  Rect lastRect_{-50, -50, 100, 100};
  uint64_t version_ = 1;
  // parentRect() for the parent seen last (rect() reads it up the chain every call).
  mutable const Transform* cachedParent_ = nullptr;
  mutable std::shared_ptr<ObjectLife> cachedParentLife_;
  mutable RectTransform* cachedParentRect_ = nullptr;
};

}  // namespace engine
