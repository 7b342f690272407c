#pragma once
// Layout groups: place the active children of their object (those not ignoring layout) inside
// their rectangle minus padding. Horizontal and vertical groups line children up with spacing;
// with childControlWidth/Height they also size them (from min to preferred, plus a share of the
// space left by flexible size; childForceExpand makes every child flexible). The grid places
// fixed-size cells in rows or columns.
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Vector2.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/Layout.h"

namespace engine {

class RectTransform;

class LayoutGroup : public Component, public ILayoutElement, public ILayoutGroup {
 public:
  // Canvases lay out every frame while a controller is in their tree; these tell them.
  void OnEnable() override;
  void OnDisable() override;
  RectOffset padding;
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  void CalculateLayoutInputHorizontal() override;
  float minWidth() const override { return totalMin_[0]; }
  float preferredWidth() const override { return totalPreferred_[0]; }
  float flexibleWidth() const override { return totalFlexible_[0]; }
  float minHeight() const override { return totalMin_[1]; }
  float preferredHeight() const override { return totalPreferred_[1]; }
  float flexibleHeight() const override { return totalFlexible_[1]; }

  RectTransform* rectTransform() const;
  // The children this group places, in order.
  const std::vector<RectTransform*>& rectChildren() const { return rectChildren_; }

 protected:
  void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
  float GetTotalMinSize(int axis) const { return totalMin_[axis]; }
  float GetTotalPreferredSize(int axis) const { return totalPreferred_[axis]; }
  float GetTotalFlexibleSize(int axis) const { return totalFlexible_[axis]; }
  float GetAlignmentOnAxis(int axis) const;
  float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
  void SetChildAlongAxis(RectTransform& child, int axis, float pos) const;
  void SetChildAlongAxis(RectTransform& child, int axis, float pos, float size) const;
  void CollectChildren();

  std::vector<RectTransform*> rectChildren_;  // valid during one rebuild

 private:
  Vector2 totalMin_, totalPreferred_, totalFlexible_;
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  float spacing = 0;
  bool childForceExpandWidth = true;
  bool childForceExpandHeight = true;
  bool childControlWidth = true;
  bool childControlHeight = true;
  bool reverseArrangement = false;

 protected:
  void CalcAlongAxis(int axis, bool isVertical);
  void SetChildrenAlongAxis(int axis, bool isVertical);

 private:
  void GetChildSizes(RectTransform& child, int axis, bool controlSize, bool forceExpand, float& min,
                     float& preferred, float& flexible) const;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;
};

class GridLayoutGroup : public LayoutGroup {
 public:
  enum class Corner { UpperLeft = 0, UpperRight = 1, LowerLeft = 2, LowerRight = 3 };
  enum class Axis { Horizontal = 0, Vertical = 1 };
  enum class Constraint { Flexible = 0, FixedColumnCount = 1, FixedRowCount = 2 };

  Corner startCorner = Corner::UpperLeft;
  Axis startAxis = Axis::Horizontal;
  Vector2 cellSize{100, 100};
  Vector2 spacing{0, 0};
  Constraint constraint = Constraint::Flexible;
  int constraintCount = 2;  // at least 1

  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override;
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;

 private:
  void SetCellsAlongAxis(int axis);
};

// Overrides the sizes its object reports to layout groups, or takes it out of their layout.
class LayoutElement : public Component, public ILayoutElement, public ILayoutIgnorer {
 public:
  bool ignoreLayout() const override { return ignoreLayout_; }
  void set_ignoreLayout(bool v) { ignoreLayout_ = v; }
  float minWidth() const override { return minWidth_; }
  void set_minWidth(float v) { minWidth_ = v; }
  float minHeight() const override { return minHeight_; }
  void set_minHeight(float v) { minHeight_ = v; }
  float preferredWidth() const override { return preferredWidth_; }
  void set_preferredWidth(float v) { preferredWidth_ = v; }
  float preferredHeight() const override { return preferredHeight_; }
  void set_preferredHeight(float v) { preferredHeight_ = v; }
  float flexibleWidth() const override { return flexibleWidth_; }
  void set_flexibleWidth(float v) { flexibleWidth_ = v; }
  float flexibleHeight() const override { return flexibleHeight_; }
  void set_flexibleHeight(float v) { flexibleHeight_ = v; }
  int layoutPriority() const override { return layoutPriority_; }
  void set_layoutPriority(int v) { layoutPriority_ = v; }

 private:
  bool ignoreLayout_ = false;
  float minWidth_ = -1, minHeight_ = -1, preferredWidth_ = -1, preferredHeight_ = -1;
  float flexibleWidth_ = -1, flexibleHeight_ = -1;
  int layoutPriority_ = 1;
};

// Sizes its own rectangle to the minimum or preferred size its object reports.
class ContentSizeFitter : public Component, public ILayoutSelfController {
 public:
  void OnEnable() override;
  void OnDisable() override;
  enum class FitMode { Unconstrained, MinSize, PreferredSize };
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;
  void SetLayoutHorizontal() override;
  void SetLayoutVertical() override;

 private:
  void Fit(int axis, FitMode mode);
};

}  // namespace engine
