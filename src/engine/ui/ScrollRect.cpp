/*
 * Turns drags, scroll events and scrollbar changes into an anchored position for the content,
 * measured against bounds in the view's local space. OnBeginDrag stores the start from which
 * OnDrag places the content; scroll events and bars move it from where it is. LateUpdate first
 * pulls back overshoot unless a drag is on, then refreshes the bars, then raises onValueChanged if
 * the normalized position differs. Bars feed back through OnBarChanged, so updatingBars_ mutes
 * them during a refresh.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"

namespace engine {

namespace {
// Damps an overshoot: the result keeps the sign, grows ever more slowly and stays below viewSize.
// An overshoot of 100 in a view of 200 gives (1 - 1 / 1.275) * 200, about 43.
float RubberDelta(float overStretching, float viewSize) {
  if (viewSize <= 0) return 0;
  float s = overStretching < 0 ? -1.0f : 1.0f;
  return (1 - (1 / ((std::abs(overStretching) * 0.55f / viewSize) + 1))) * viewSize * s;
}
}  // namespace

// Null when no viewport is set and the object's own transform is not a RectTransform, so callers
// test the result.
RectTransform* ScrollRect::viewRect() const {
  if (RectTransform* v = viewport.get()) return v;
  return dynamic_cast<RectTransform*>(&transform());
}

ScrollRect::Bounds2 ScrollRect::ViewBounds() const {
  RectTransform* v = viewRect();
  if (!v) return {};
  Rect r = v->rect();
  return {r.min(), r.max()};
}

ScrollRect::Bounds2 ScrollRect::ContentBounds() const {
  RectTransform* v = viewRect();
  RectTransform* c = content.get();
  if (!v || !c) return {};
  Vector3 corners[4];
  c->GetWorldCorners(corners);
  // Starts inverted so that the first corner replaces both ends. Using four corners gives an
  // upright box even for rotated content.
  Bounds2 b{Vector2(1e30f, 1e30f), Vector2(-1e30f, -1e30f)};
  for (auto& w : corners) {
    Vector3 l = v->InverseTransformPoint(w);
    b.min = Vector2::Min(b.min, Vector2(l.x, l.y));
    b.max = Vector2::Max(b.max, Vector2(l.x, l.y));
  }
  // Content smaller than the view counts as the view's size, placed by its pivot.
  Bounds2 view = ViewBounds();
  Vector2 pivot = c->pivot();
  for (int a = 0; a < 2; ++a) {
    // With 100 units to spare and a pivot of 0.25, min drops by 25 and max rises by 75.
    float diff = view.size()[a] - b.size()[a];
    if (diff > 0) {
      b.min[a] -= diff * pivot[a];
      b.max[a] += diff * (1 - pivot[a]);
    }
  }
  return b;
}

// Finds the correction that closes a gap at the view's edge after a move by delta. With the view
// at 0..100, content at -20..150 and a delta of 50, the left edge would land at 30, so x is -30.
Vector2 ScrollRect::CalculateOffset(const Vector2& delta) const {
  Vector2 offset;
  if (movementType == MovementType::Unrestricted) return offset;
  Bounds2 view = ViewBounds(), cont = ContentBounds();
  Vector2 mn = cont.min + delta, mx = cont.max + delta;
  if (horizontal) {
    float maxOffset = view.max.x - mx.x, minOffset = view.min.x - mn.x;
    if (minOffset < -0.001f)
      offset.x = minOffset;
    else if (maxOffset > 0.001f)
      offset.x = maxOffset;
  }
  if (vertical) {
    float maxOffset = view.max.y - mx.y, minOffset = view.min.y - mn.y;
    if (maxOffset > 0.001f)
      offset.y = maxOffset;
    else if (minOffset < -0.001f)
      offset.y = minOffset;
  }
  return offset;
}

void ScrollRect::SetContentAnchoredPosition(Vector2 p) {
  RectTransform* c = content.get();
  if (!c) return;
  Vector2 cur = c->anchoredPosition();
  if (!horizontal) p.x = cur.x;
  if (!vertical) p.y = cur.y;
  if (p != cur) c->set_anchoredPosition(p);
}

float ScrollRect::horizontalNormalizedPosition() {
  Bounds2 view = ViewBounds(), cont = ContentBounds();
  // Nothing is hidden, so the division below would be by about zero; the answer is one end or the
  // other.
  if (cont.size().x <= view.size().x + 0.001f) return view.min.x > cont.min.x ? 1.0f : 0.0f;
  return (view.min.x - cont.min.x) / (cont.size().x - view.size().x);
}

float ScrollRect::verticalNormalizedPosition() {
  Bounds2 view = ViewBounds(), cont = ContentBounds();
  if (cont.size().y <= view.size().y + 0.001f) return view.min.y > cont.min.y ? 1.0f : 0.0f;
  return (view.min.y - cont.min.y) / (cont.size().y - view.size().y);
}

Vector2 ScrollRect::normalizedPosition() { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }

void ScrollRect::set_normalizedPosition(const Vector2& p) {
  SetNormalized(p.x, 0);
  SetNormalized(p.y, 1);
}

void ScrollRect::SetNormalized(float v, int axis) {
  RectTransform* c = content.get();
  if (!c) return;
  Bounds2 view = ViewBounds(), cont = ContentBounds();
  float hidden = cont.size()[axis] - view.size()[axis];
  // The content's lower edge lies before the view's by v times the hidden length: 50 units for 100
  // hidden and v 0.5.
  float targetMin = view.min[axis] - std::clamp(v, 0.0f, 1.0f) * hidden;
  Vector2 ap = c->anchoredPosition();
  float moved = targetMin - cont.min[axis];
  if (std::abs(moved) > 0.01f) {
    ap[axis] += moved;
    c->set_anchoredPosition(ap);
  }
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) {}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
  if (e.button != InputButton::Left || !isActiveAndEnabled() || !content) return;
  RectTransform* v = viewRect();
  if (!v || !e.LocalPointInRectangle(*v, pointerStartLocal_)) return;
  contentStart_ = content->anchoredPosition();
  dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& e) {
  if (!dragging_ || e.button != InputButton::Left || !content) return;
  RectTransform* v = viewRect();
  Vector2 local;
  if (!v || !e.LocalPointInRectangle(*v, local)) return;
  // Measured from the drag's start, not the last event, so the damping below does not build up
  // from event to event.
  Vector2 position = contentStart_ + (local - pointerStartLocal_);
  Vector2 offset = CalculateOffset(position - content->anchoredPosition());
  position += offset;
  if (movementType == MovementType::Elastic) {
    Bounds2 view = ViewBounds();
    // Position now sits at the edge; subtracting the damped offset lets it overshoot again, by
    // about 43 when dragged 100 past the edge of a view of 200.
    if (offset.x != 0) position.x -= RubberDelta(offset.x, view.size().x);
    if (offset.y != 0) position.y -= RubberDelta(offset.y, view.size().y);
  }
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData& e) {
  if (e.button == InputButton::Left) dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& e) {
  if (!isActiveAndEnabled() || !content) return;
  Vector2 delta = e.scrollDelta;
  delta.y *= -1;  // scrolling up (positive) moves the content down
  if (vertical && !horizontal) {
    // With one axis free the stronger component drives it, so sideways scrolling also works a
    // vertical list: (3, -1) becomes (0, 3).
    if (std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
    delta.x = 0;
  }
  if (horizontal && !vertical) {
    if (std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;
    delta.y = 0;
  }
  Vector2 position = content->anchoredPosition() + delta * scrollSensitivity;
  if (movementType == MovementType::Clamped) position += CalculateOffset(position - content->anchoredPosition());
  SetContentAnchoredPosition(position);
}

void ScrollRect::set_horizontalScrollbar(Scrollbar* s) {
  // Dropped first, or the former bar would still move the content.
  hSub_.Unsubscribe();
  hBar_ = s;
  if (s) hSub_ = s->onValueChanged.Subscribe([this](float v) { OnBarChanged(0, v); });
}

void ScrollRect::set_verticalScrollbar(Scrollbar* s) {
  vSub_.Unsubscribe();
  vBar_ = s;
  if (s) vSub_ = s->onValueChanged.Subscribe([this](float v) { OnBarChanged(1, v); });
}

void ScrollRect::OnBarChanged(int axis, float v) {
  if (updatingBars_) return;
  SetNormalized(v, axis);
}

void ScrollRect::UpdateScrollbars() {
  Bounds2 view = ViewBounds(), cont = ContentBounds();
  // A bar with 5 steps given 0.3 reports 0.25; without this flag that report would drag the
  // content to the step.
  updatingBars_ = true;
  auto update = [&](Scrollbar* bar, int axis, ScrollbarVisibility vis) {
    if (!bar) return;
    bool needed = cont.size()[axis] > view.size()[axis] + 0.01f;
    if (vis != ScrollbarVisibility::Permanent && bar->sceneObject()->activeSelf() != needed)
      bar->sceneObject()->SetActive(needed);
    float size = cont.size()[axis] > 0 ? std::clamp(view.size()[axis] / cont.size()[axis], 0.0f, 1.0f) : 1.0f;
    bar->set_size(size);
    bar->set_value(axis == 0 ? horizontalNormalizedPosition() : verticalNormalizedPosition());
  };
  update(hBar_.get(), 0, horizontalScrollbarVisibility);
  update(vBar_.get(), 1, verticalScrollbarVisibility);
  updatingBars_ = false;
}

void ScrollRect::LateUpdate() {
  RectTransform* c = content.get();
  if (!c) return;
  if (!dragging_) {
    Vector2 offset = CalculateOffset(Vector2::zero());
    if (offset != Vector2::zero()) {
      Vector2 position = c->anchoredPosition();
      if (movementType == MovementType::Elastic && elasticity > 0) {
        // Closes a share of the gap each frame: 0.016 s at elasticity 0.1 covers 16% of it. Under
        // 0.5 units the rest goes at once, since shares alone would only creep towards the edge.
        float f = std::clamp(Time::unscaledDeltaTime() / elasticity, 0.0f, 1.0f);
        if (offset.magnitude() < 0.5f) f = 1;
        position += offset * f;
      } else {
        position += offset;
      }
      SetContentAnchoredPosition(position);
    }
  }
  UpdateScrollbars();
  Vector2 now = normalizedPosition();
  if (now != lastPosition_) {
    lastPosition_ = now;
    onValueChanged.Invoke(now);
  }
}

// A drag left on would keep LateUpdate from correcting the content after re-enabling.
void ScrollRect::OnDisable() { dragging_ = false; }

}  // namespace engine
