#pragma once
// Automatic layout. Elements report minimum, preferred and flexible sizes (a negative value means
// "no opinion"); controllers (layout groups, content size fitters) set sizes and positions.
// A rebuild of a layout root runs, for the horizontal axis then the vertical one:
//   1. sizes are calculated bottom-up (children before parents),
//   2. controllers apply them top-down: first those that size their own rectangle (fitters),
//      then those that place their children (groups).
// Canvases rebuild their layout roots every frame (Canvas::UpdateCanvas).
#include "engine/core/Component.h"
#include "engine/math/Rect.h"

namespace engine {

class RectTransform;

class ILayoutElement {
 public:
  virtual ~ILayoutElement() = default;
  virtual void CalculateLayoutInputHorizontal() {}
  virtual void CalculateLayoutInputVertical() {}
  virtual float minWidth() const { return -1; }
  virtual float preferredWidth() const { return -1; }
  virtual float flexibleWidth() const { return -1; }
  virtual float minHeight() const { return -1; }
  virtual float preferredHeight() const { return -1; }
  virtual float flexibleHeight() const { return -1; }
  virtual int layoutPriority() const { return 0; }
};

class ILayoutController {
 public:
  virtual ~ILayoutController() = default;
  virtual void SetLayoutHorizontal() = 0;
  virtual void SetLayoutVertical() = 0;
};

// Places its children.
class ILayoutGroup : public ILayoutController {};
// Sizes its own rectangle.
class ILayoutSelfController : public ILayoutController {};

class ILayoutIgnorer {
 public:
  virtual ~ILayoutIgnorer() = default;
  virtual bool ignoreLayout() const = 0;
};

struct RectOffset {
  int left = 0, right = 0, top = 0, bottom = 0;
  RectOffset() = default;
  RectOffset(int l, int r, int t, int b) : left(l), right(r), top(t), bottom(b) {}
  int horizontal() const { return left + right; }
  int vertical() const { return top + bottom; }
};

namespace LayoutUtility {
// Of the enabled layout elements on rect's object: the value of the highest priority that has an
// opinion (the largest one among equals); defaultValue when none has.
float GetMinSize(const RectTransform& rect, int axis);
float GetPreferredSize(const RectTransform& rect, int axis);  // at least the minimum size
float GetFlexibleSize(const RectTransform& rect, int axis);
inline float GetMinWidth(const RectTransform& r) { return GetMinSize(r, 0); }
inline float GetPreferredWidth(const RectTransform& r) { return GetPreferredSize(r, 0); }
inline float GetFlexibleWidth(const RectTransform& r) { return GetFlexibleSize(r, 0); }
inline float GetMinHeight(const RectTransform& r) { return GetMinSize(r, 1); }
inline float GetPreferredHeight(const RectTransform& r) { return GetPreferredSize(r, 1); }
inline float GetFlexibleHeight(const RectTransform& r) { return GetFlexibleSize(r, 1); }
}  // namespace LayoutUtility

namespace LayoutRebuilder {
// Rebuilds the layout root that contains rect (the topmost ancestor chain of layout groups).
void ForceRebuildLayoutImmediate(RectTransform& rect);
// The canvas rebuilds every frame; kept so code can say what it means.
inline void MarkLayoutForRebuild(RectTransform&) {}
// Rebuilds every layout root in the tree under root, parents first.
void RebuildTree(RectTransform& root);
}  // namespace LayoutRebuilder

}  // namespace engine
