/*
 * Computes and applies automatic layout for trees of UI rectangles. LayoutRebuilder finds the
 * layout roots and runs two passes per axis: totals are gathered from the leaves up, then sizes
 * and positions are handed from the root down. Groups keep the children they collected and their
 * totals per axis between these passes, so the order in Rebuild is binding. Row, column and grid
 * groups differ only in how they compute totals and place children, while ContentSizeFitter sizes
 * its own rectangle from the same totals through LayoutUtility.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace engine {

// ---- LayoutUtility ----

namespace {

// Finds the T components on obj that are active and enabled, so a disabled element or group has no
// influence on layout. The cast to Component is needed because the layout interfaces don't derive
// from it. A null obj gives an empty list.
template <typename T>
std::vector<T*> EnabledOn(const SceneObject* obj) {
  std::vector<T*> out;
  if (!obj) return out;
  for (auto* c : obj->GetComponents<T>())
    if (auto* comp = dynamic_cast<Component*>(c); comp && comp->isActiveAndEnabled()) out.push_back(c);
  return out;
}

// Picks the value of the highest priority that has an opinion. With 50 at priority 0, and -1, 30
// and 40 at priority 1, the result is 40.
float LayoutProperty(const RectTransform& rect, float (*get)(const ILayoutElement&), float defaultValue) {
  float value = defaultValue;
  int maxPriority = INT_MIN;
  for (ILayoutElement* e : EnabledOn<ILayoutElement>(rect.sceneObject())) {
    int priority = e->layoutPriority();
    if (priority < maxPriority) continue;
    float v = get(*e);
    // Skipped before maxPriority is raised, so an element without an opinion doesn't silence those
    // of lower priority.
    if (v < 0) continue;
    if (priority > maxPriority) {
      maxPriority = priority;
      value = v;
    } else if (v > value) {
      value = v;
    }
  }
  return value;
}

// One enabled ignorer that says yes is enough.
bool IgnoresLayout(const RectTransform& rt) {
  for (ILayoutIgnorer* i : EnabledOn<ILayoutIgnorer>(rt.sceneObject()))
    if (i->ignoreLayout()) return true;
  return false;
}

}  // namespace

float LayoutUtility::GetMinSize(const RectTransform& rect, int axis) {
  return axis == 0 ? LayoutProperty(rect, [](const ILayoutElement& e) { return e.minWidth(); }, 0)
                   : LayoutProperty(rect, [](const ILayoutElement& e) { return e.minHeight(); }, 0);
}

float LayoutUtility::GetPreferredSize(const RectTransform& rect, int axis) {
  float pref = axis == 0 ? LayoutProperty(rect, [](const ILayoutElement& e) { return e.preferredWidth(); }, 0)
                         : LayoutProperty(rect, [](const ILayoutElement& e) { return e.preferredHeight(); }, 0);
  return std::max(GetMinSize(rect, axis), pref);
}

float LayoutUtility::GetFlexibleSize(const RectTransform& rect, int axis) {
  return axis == 0 ? LayoutProperty(rect, [](const ILayoutElement& e) { return e.flexibleWidth(); }, 0)
                   : LayoutProperty(rect, [](const ILayoutElement& e) { return e.flexibleHeight(); }, 0);
}

// ---- LayoutRebuilder ----

namespace {

RectTransform* RectChild(Transform* t) { return dynamic_cast<RectTransform*>(t); }

// Runs children before parents, because a group's totals are made from its children's sizes.
// Descent stops at an object that has neither an element nor a group; controllers further down are
// reached as roots of their own by RebuildRoots.
void PerformCalculation(RectTransform& rect, bool horizontal) {
  SceneObject* obj = rect.sceneObject();
  if (!obj->activeInHierarchy()) return;
  auto elements = EnabledOn<ILayoutElement>(obj);
  bool hasGroup = !EnabledOn<ILayoutGroup>(obj).empty();
  if (elements.empty() && !hasGroup) return;
  for (Transform* c : rect.children())
    if (auto* rc = RectChild(c)) PerformCalculation(*rc, horizontal);
  for (ILayoutElement* e : elements) {
    if (horizontal)
      e->CalculateLayoutInputHorizontal();
    else
      e->CalculateLayoutInputVertical();
  }
}

// Runs parents before children, because a nested group divides the size its parent has just given
// it. Descent stops at an object without a controller.
void PerformControl(RectTransform& rect, bool horizontal) {
  SceneObject* obj = rect.sceneObject();
  if (!obj->activeInHierarchy()) return;
  auto controllers = EnabledOn<ILayoutController>(obj);
  if (controllers.empty()) return;
  auto run = [&](ILayoutController* c) {
    if (horizontal)
      c->SetLayoutHorizontal();
    else
      c->SetLayoutVertical();
  };
  // Fitters go first: when one shares the object with a group, the group must divide the fitted
  // size, not the old one.
  for (ILayoutController* c : controllers)
    if (dynamic_cast<ILayoutSelfController*>(c)) run(c);
  for (ILayoutController* c : controllers)
    if (!dynamic_cast<ILayoutSelfController*>(c)) run(c);
  for (Transform* c : rect.children())
    if (auto* rc = RectChild(c)) PerformControl(*rc, horizontal);
}

// The horizontal axis is finished before the vertical one starts, since heights can depend on
// widths: a flexible grid counts its columns from the width just applied. The first pass also
// collects the children that the other three use.
void Rebuild(RectTransform& root) {
  PerformCalculation(root, true);
  PerformControl(root, true);
  PerformCalculation(root, false);
  PerformControl(root, false);
}

bool HasController(const RectTransform& rt) { return !EnabledOn<ILayoutController>(rt.sceneObject()).empty(); }
bool HasGroup(const RectTransform* rt) { return rt && !EnabledOn<ILayoutGroup>(rt->sceneObject()).empty(); }

// Rebuilds each controller whose parent isn't a group, since those under a group are covered by
// its own passes. A parent is rebuilt before the search goes deeper, so inner roots start from its
// final size.
void RebuildRoots(RectTransform& rt) {
  if (!rt.sceneObject()->activeInHierarchy()) return;
  if (HasController(rt) && !HasGroup(rt.parentRect())) Rebuild(rt);
  for (Transform* c : rt.children())
    if (auto* rc = RectChild(c)) RebuildRoots(*rc);
}

}  // namespace

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform& rect) {
  // Climbs only while the direct parent has an enabled group. A parent with nothing but a fitter
  // ends the climb.
  RectTransform* root = &rect;
  while (HasGroup(root->parentRect())) root = root->parentRect();
  Rebuild(*root);
}

void LayoutRebuilder::RebuildTree(RectTransform& root) { RebuildRoots(root); }

// ---- LayoutGroup ----

void LayoutGroup::OnEnable() { Canvas::MarkStructureDirty(sceneObject()); }
void LayoutGroup::OnDisable() { Canvas::MarkStructureDirty(sceneObject()); }
void ContentSizeFitter::OnEnable() { Canvas::MarkStructureDirty(sceneObject()); }
void ContentSizeFitter::OnDisable() { Canvas::MarkStructureDirty(sceneObject()); }

RectTransform* LayoutGroup::rectTransform() const { return dynamic_cast<RectTransform*>(&transform()); }

// Gathers the children to lay out, in sibling order. Plain transforms, inactive objects and those
// that ask to be ignored are left out, so they take neither space nor spacing. The pointers stay
// in use until the next horizontal calculation.
void LayoutGroup::CollectChildren() {
  rectChildren_.clear();
  for (Transform* c : transform().children()) {
    auto* rc = RectChild(c);
    if (!rc || !rc->sceneObject()->activeInHierarchy() || IgnoresLayout(*rc)) continue;
    rectChildren_.push_back(rc);
  }
}

// An override must call this before reading rectChildren_.
void LayoutGroup::CalculateLayoutInputHorizontal() { CollectChildren(); }

// The totals include the padding. A negative flexible total means the group has no opinion.
void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
  totalMin_[axis] = totalMin;
  totalPreferred_[axis] = totalPreferred;
  totalFlexible_[axis] = totalFlexible;
}

// The alignment value counts three across, then down. 5 gives 5 % 3 = 2, so 1.0 (right), and 5 / 3
// = 1, so 0.5 (middle).
float LayoutGroup::GetAlignmentOnAxis(int axis) const {
  int a = static_cast<int>(childAlignment);
  return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

// Distance from the left or top edge at which the content begins. With width 300, content 200 and
// padding 10 on both sides, the surplus is 80 and centring gives 10 + 40 = 50. If the content is
// too large the surplus is negative, and centred content spills over on both sides.
float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
  float required = requiredSpaceWithoutPadding + static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  float available = rectTransform()->rect().size()[axis];
  float surplus = available - required;
  return static_cast<float>(axis == 0 ? padding.left : padding.top) + surplus * GetAlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos) const {
  // The child keeps its own size; only its position is set.
  SetChildAlongAxis(child, axis, pos, child.sizeDelta()[axis]);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos, float size) const {
  // Positions are measured from the left and top edges, so a larger pos on the vertical axis means
  // further down.
  child.SetInsetAndSizeFromParentEdge(axis == 0 ? RectTransform::Edge::Left : RectTransform::Edge::Top, pos, size);
}

// ---- Horizontal / vertical ----

void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform& child, int axis, bool controlSize, bool forceExpand,
                                                    float& min, float& preferred, float& flexible) const {
  // A child whose size isn't controlled takes part with its present size as both minimum and
  // preferred.
  if (!controlSize) {
    min = child.sizeDelta()[axis];
    preferred = min;
    flexible = 0;
  } else {
    min = LayoutUtility::GetMinSize(child, axis);
    preferred = LayoutUtility::GetPreferredSize(child, axis);
    flexible = LayoutUtility::GetFlexibleSize(child, axis);
  }
  // Forced expansion gives each child at least one share of the spare space. This holds for
  // uncontrolled children too: their cell grows while their size stays.
  if (forceExpand) flexible = std::max(flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
  float combinedPadding = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
  bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  float totalMin = combinedPadding, totalPreferred = combinedPadding, totalFlexible = 0;
  // True when axis runs across the direction in which the children are lined up: the width of a
  // column or the height of a row. Across, the totals are the largest child's; along, they are
  // sums.
  bool alongOtherAxis = isVertical != (axis == 1);
  for (RectTransform* child : rectChildren_) {
    float min, preferred, flexible;
    GetChildSizes(*child, axis, controlSize, forceExpand, min, preferred, flexible);
    if (alongOtherAxis) {
      totalMin = std::max(min + combinedPadding, totalMin);
      totalPreferred = std::max(preferred + combinedPadding, totalPreferred);
      totalFlexible = std::max(flexible, totalFlexible);
    } else {
      totalMin += min + spacing;
      totalPreferred += preferred + spacing;
      totalFlexible += flexible;
    }
  }
  // The loop added a spacing after each child, one more than there are gaps. For preferred widths
  // 100 and 60, spacing 10 and padding 20, the row reaches 200 and ends at 190. An empty group has
  // nothing to take back.
  if (!alongOtherAxis && !rectChildren_.empty()) {
    totalMin -= spacing;
    totalPreferred -= spacing;
  }
  totalPreferred = std::max(totalMin, totalPreferred);
  SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
  float size = rectTransform()->rect().size()[axis];
  bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
  bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  float alignment = GetAlignmentOnAxis(axis);
  bool alongOtherAxis = isVertical != (axis == 1);
  // Reversed as a copy, so rectChildren_ keeps the sibling order for later passes.
  std::vector<RectTransform*> children = rectChildren_;
  if (reverseArrangement && !alongOtherAxis) std::reverse(children.begin(), children.end());

  if (alongOtherAxis) {
    float innerSize = size - static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
    for (RectTransform* child : children) {
      float min, preferred, flexible;
      GetChildSizes(*child, axis, controlSize, forceExpand, min, preferred, flexible);
      // Across the line, a child gets the inner size, held between its minimum and its preferred
      // size, or up to the full size if flexible. With size 220, padding 20, minimum 50 and
      // preferred 100, it gets 100 when rigid and 200 when flexible. Both upper bounds are raised
      // to min because std::clamp needs them in order. A minimum above the inner size wins and
      // overflows.
      float required = std::clamp(innerSize, min, flexible > 0 ? std::max(size, min) : std::max(preferred, min));
      float start = GetStartOffset(axis, required);
      if (controlSize) {
        SetChildAlongAxis(*child, axis, start, required);
      } else {
        // Aligns the uncontrolled child inside its cell: 40 wide in a cell of 200 at 0.5 moves by
        // 80.
        float offsetInCell = (required - child->sizeDelta()[axis]) * alignment;
        SetChildAlongAxis(*child, axis, start + offsetInCell);
      }
    }
    return;
  }

  float pos = static_cast<float>(axis == 0 ? padding.left : padding.top);
  float itemFlexibleMultiplier = 0;
  float surplus = size - GetTotalPreferredSize(axis);
  if (surplus > 0) {
    // Without flexible children the surplus isn't shared out; the whole line moves by the
    // alignment. The padding is subtracted because GetStartOffset adds it again.
    if (GetTotalFlexibleSize(axis) == 0)
      pos = GetStartOffset(axis, GetTotalPreferredSize(axis) -
                                     static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical()));
    else if (GetTotalFlexibleSize(axis) > 0)
      itemFlexibleMultiplier = surplus / GetTotalFlexibleSize(axis);
  }
  // Says how far the children grow from minimum towards preferred. For totals 100 and 200 and size
  // 150 it is 0.5, so a child with 40 and 80 gets 60. Below the total minimum it is 0, and the
  // children overflow at their minimum. Equal totals would divide by zero, but then minimum and
  // preferred agree for the children too and 0 serves.
  float minMaxLerp = 0;
  if (GetTotalMinSize(axis) != GetTotalPreferredSize(axis))
    minMaxLerp = std::clamp((size - GetTotalMinSize(axis)) / (GetTotalPreferredSize(axis) - GetTotalMinSize(axis)), 0.0f, 1.0f);
  for (RectTransform* child : children) {
    float min, preferred, flexible;
    GetChildSizes(*child, axis, controlSize, forceExpand, min, preferred, flexible);
    float childSize = min + (preferred - min) * minMaxLerp + flexible * itemFlexibleMultiplier;
    if (controlSize) {
      SetChildAlongAxis(*child, axis, pos, childSize);
    } else {
      float offsetInCell = (childSize - child->sizeDelta()[axis]) * alignment;
      SetChildAlongAxis(*child, axis, pos + offsetInCell);
    }
    // Advances by the cell, not by the child's own size, so an uncontrolled child doesn't shift
    // those after it.
    pos += childSize + spacing;
  }
}

void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  CalcAlongAxis(0, false);
}
// Uses the children collected by the horizontal calculation, which therefore has to run first.
void HorizontalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, false); }
void HorizontalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(0, false); }
void HorizontalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(1, false); }

void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  CalcAlongAxis(0, true);
}
void VerticalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, true); }
void VerticalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(0, true); }
void VerticalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(1, true); }

// ---- Grid ----

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  int n = static_cast<int>(rectChildren_.size());
  int count = std::max(1, constraintCount);
  int minColumns = 0, preferredColumns = 0;
  if (constraint == Constraint::FixedColumnCount) {
    minColumns = preferredColumns = count;
  } else if (constraint == Constraint::FixedRowCount) {
    // Columns needed to fit n children into count rows, rounded up: 7 in 3 rows need 3. The small
    // subtraction keeps an exact quotient from being rounded up by float error.
    minColumns = preferredColumns = static_cast<int>(std::ceil(static_cast<float>(n) / static_cast<float>(count) - 0.001f));
  } else {
    // A flexible grid can shrink to one column and prefers a roughly square shape: 7 children give
    // ceil(2.65) = 3 columns.
    minColumns = 1;
    preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(n))));
  }
  float h = static_cast<float>(padding.horizontal());
  // Each column brings one spacing, and the last one is taken off again: 3 columns of 100 with
  // spacing 10 and padding 20 make 20 + 330 - 10 = 340. The -1 leaves flexibility without an
  // opinion.
  SetLayoutInputForAxis(h + (cellSize.x + spacing.x) * static_cast<float>(minColumns) - spacing.x,
                        h + (cellSize.x + spacing.x) * static_cast<float>(preferredColumns) - spacing.x, -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
  int n = static_cast<int>(rectChildren_.size());
  int count = std::max(1, constraintCount);
  int minRows = 0;
  if (constraint == Constraint::FixedColumnCount) {
    minRows = static_cast<int>(std::ceil(static_cast<float>(n) / static_cast<float>(count) - 0.001f));
  } else if (constraint == Constraint::FixedRowCount) {
    // The fixed number of rows is reserved even when there are fewer children.
    minRows = count;
  } else {
    // This is the width applied by the horizontal pass. One spacing is added because k cells have
    // k - 1 gaps: with width 350, padding 20, cells of 100 and spacing 10, 340 / 110 gives 3
    // columns, so 7 children take 3 rows. The 0.001 lets cells that fit exactly count as fitting.
    float width = rectTransform()->rect().width;
    int cellCountX = std::max(1, static_cast<int>(std::floor((width - static_cast<float>(padding.horizontal()) + spacing.x + 0.001f) /
                                                              (cellSize.x + spacing.x))));
    minRows = static_cast<int>(std::ceil(static_cast<float>(n) / static_cast<float>(cellCountX)));
  }
  float minSpace = static_cast<float>(padding.vertical()) + (cellSize.y + spacing.y) * static_cast<float>(minRows) - spacing.y;
  SetLayoutInputForAxis(minSpace, minSpace, -1, 1);
}

void GridLayoutGroup::SetLayoutHorizontal() { SetCellsAlongAxis(0); }
void GridLayoutGroup::SetLayoutVertical() { SetCellsAlongAxis(1); }

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
  int n = static_cast<int>(rectChildren_.size());
  if (axis == 0) {
    // Sizes and anchors only; positions follow on the vertical pass.
    for (RectTransform* c : rectChildren_) {
      // Both anchors go to the top left corner, so that sizeDelta is the cell size itself.
      c->set_anchorMin(Vector2(0, 1));
      c->set_anchorMax(Vector2(0, 1));
      c->set_sizeDelta(cellSize);
    }
    return;
  }
  // Without children the clamps below would have an upper bound under their lower bound, which
  // std::clamp doesn't allow.
  if (n == 0) return;
  Rect r = rectTransform()->rect();
  int count = std::max(1, constraintCount);
  int cellCountX = 1, cellCountY = 1;
  if (constraint == Constraint::FixedColumnCount) {
    cellCountX = count;
    // Whole-number division rounded up: 7 children in 3 columns give 2 + 1 = 3 rows.
    if (n > cellCountX) cellCountY = n / cellCountX + (n % cellCountX > 0 ? 1 : 0);
  } else if (constraint == Constraint::FixedRowCount) {
    cellCountY = count;
    if (n > cellCountY) cellCountX = n / cellCountY + (n % cellCountY > 0 ? 1 : 0);
  } else {
    // A cell that takes no space fits any number of times; INT_MAX stands for that and avoids
    // dividing by zero.
    cellCountX = cellSize.x + spacing.x <= 0
                     ? INT_MAX
                     : std::max(1, static_cast<int>(std::floor((r.width - static_cast<float>(padding.horizontal()) + spacing.x + 0.001f) /
                                                               (cellSize.x + spacing.x))));
    cellCountY = cellSize.y + spacing.y <= 0
                     ? INT_MAX
                     : std::max(1, static_cast<int>(std::floor((r.height - static_cast<float>(padding.vertical()) + spacing.y + 0.001f) /
                                                               (cellSize.y + spacing.y))));
  }
  // The low bit of startCorner chooses the right side and the next one the bottom, so 3 means
  // lower right.
  int cornerX = static_cast<int>(startCorner) % 2;
  int cornerY = static_cast<int>(startCorner) / 2;
  int cellsPerMainAxis, actualX, actualY;
  if (startAxis == Axis::Horizontal) {
    cellsPerMainAxis = cellCountX;
    // Counts only the columns and rows in use, so that alignment centres the cells that are there.
    // If 5 columns fit but there are 3 children, actualX is 3.
    actualX = std::clamp(cellCountX, 1, n);
    actualY = std::clamp(cellCountY, 1, static_cast<int>(std::ceil(static_cast<float>(n) / static_cast<float>(cellsPerMainAxis))));
  } else {
    cellsPerMainAxis = cellCountY;
    actualY = std::clamp(cellCountY, 1, n);
    actualX = std::clamp(cellCountX, 1, static_cast<int>(std::ceil(static_cast<float>(n) / static_cast<float>(cellsPerMainAxis))));
  }
  Vector2 required(static_cast<float>(actualX) * cellSize.x + static_cast<float>(actualX - 1) * spacing.x,
                   static_cast<float>(actualY) * cellSize.y + static_cast<float>(actualY - 1) * spacing.y);
  Vector2 start(GetStartOffset(0, required.x), GetStartOffset(1, required.y));
  for (int i = 0; i < n; ++i) {
    int px, py;
    if (startAxis == Axis::Horizontal) {
      // The main axis fills first: with 3 per row, child 4 lands in column 1 of row 1, counting
      // from 0.
      px = i % cellsPerMainAxis;
      py = i / cellsPerMainAxis;
    } else {
      px = i / cellsPerMainAxis;
      py = i % cellsPerMainAxis;
    }
    // Mirrors the cell inside the used area: with 3 columns, column 0 becomes 2.
    if (cornerX == 1) px = actualX - 1 - px;
    if (cornerY == 1) py = actualY - 1 - py;
    // Both axes are placed in this vertical pass, when width and height are both final.
    SetChildAlongAxis(*rectChildren_[static_cast<size_t>(i)], 0, start.x + (cellSize.x + spacing.x) * static_cast<float>(px), cellSize.x);
    SetChildAlongAxis(*rectChildren_[static_cast<size_t>(i)], 1, start.y + (cellSize.y + spacing.y) * static_cast<float>(py), cellSize.y);
  }
}

// ---- ContentSizeFitter ----

void ContentSizeFitter::Fit(int axis, FitMode mode) {
  auto* rt = dynamic_cast<RectTransform*>(&transform());
  if (!rt || mode == FitMode::Unconstrained) return;
  // Reads the totals of the elements on this same object, such as a group beside the fitter. They
  // are current because Rebuild calculates an axis before it controls it.
  float size = mode == FitMode::MinSize ? LayoutUtility::GetMinSize(*rt, axis) : LayoutUtility::GetPreferredSize(*rt, axis);
  rt->SetSizeWithCurrentAnchors(axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical, size);
}

void ContentSizeFitter::SetLayoutHorizontal() { Fit(0, horizontalFit); }
void ContentSizeFitter::SetLayoutVertical() { Fit(1, verticalFit); }

}  // namespace engine
