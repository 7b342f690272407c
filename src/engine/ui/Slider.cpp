/*
 * Converts a pointer position into a fraction of a track, the fraction into a value, and the value
 * back into anchors for the fill and handle. Changes of value pass through Set, which limits the
 * input, stops if the visible value is the same, and otherwise moves the visuals before listeners
 * hear of it. Pointer handlers run the Selectable part first, so selection and press tint precede
 * the value change.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/RectTransform.h"

namespace engine {

namespace {
RectTransform* Container(const Handle<RectTransform>& a, const Handle<RectTransform>& b) {
  if (RectTransform* h = a.get()) return h->parentRect();
  if (RectTransform* f = b.get()) return f->parentRect();
  return nullptr;
}
}  // namespace

// ---- Slider ----

void Slider::set_minValue(float v) {
  min_ = v;
  Set(value_, true);
  // Needed even when Set changes nothing, because the same value is now another fraction: 5 is
  // half of 0..10 but a quarter of 0..20.
  UpdateVisuals();
}
void Slider::set_maxValue(float v) {
  max_ = v;
  Set(value_, true);
  UpdateVisuals();
}
void Slider::set_wholeNumbers(bool v) {
  whole_ = v;
  Set(value_, true);
  UpdateVisuals();
}

float Slider::Clamp(float v) const {
  // NaN would pass through std::clamp unchanged, so it becomes min_. The bounds are then sorted,
  // because std::clamp requires low <= high and min_ may exceed max_.
  if (std::isnan(v)) v = min_;
  float lo = std::min(min_, max_), hi = std::max(min_, max_);
  v = std::clamp(v, lo, hi);
  if (whole_) v = std::round(v);
  return v;
}

float Slider::value() const { return whole_ ? std::round(value_) : value_; }

float Slider::normalizedValue() const {
  // Equal bounds would divide by zero. Swapped bounds work: 5 between min 10 and max 0 gives -5 /
  // -10 = 0.5.
  if (max_ == min_) return 0;
  return std::clamp((value() - min_) / (max_ - min_), 0.0f, 1.0f);
}

void Slider::set_normalizedValue(float v) { set_value(min_ + (max_ - min_) * std::clamp(v, 0.0f, 1.0f)); }

void Slider::Set(float v, bool notify) {
  float c = Clamp(v);
  // Stopping here keeps a listener that writes the same value back from looping.
  if (c == value_) return;
  value_ = c;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(value_);
}

void Slider::UpdateVisuals() {
  int a = axis();
  float n = normalizedValue();
  // The fill spans from the starting end to n: for 0.3 the anchors are 0..0.3, or 0.7..1 when
  // reversed.
  if (RectTransform* fill = fillRect.get()) {
    Vector2 mn(0, 0), mx(1, 1);
    if (reversed())
      mn[a] = 1 - n;
    else
      mx[a] = n;
    fill->set_anchorMin(mn);
    fill->set_anchorMax(mx);
  }
  if (RectTransform* handle = handleRect.get()) {
    Vector2 mn(0, 0), mx(1, 1);
    float p = reversed() ? 1 - n : n;
    // Both anchors coincide along the axis, so the handle's length there does not depend on the
    // value.
    mn[a] = p;
    mx[a] = p;
    handle->set_anchorMin(mn);
    handle->set_anchorMax(mx);
  }
}

// Measures in the handle's parent, else the fill's parent, else the control itself. In an area
// starting at -50 and 200 long, a pointer at 0 gives 0.25.
void Slider::UpdateDrag(const PointerEventData& e) {
  RectTransform* area = Container(handleRect, fillRect);
  if (!area) area = dynamic_cast<RectTransform*>(&transform());
  if (!area) return;
  Vector2 local;
  if (!e.LocalPointInRectangle(*area, local)) return;
  Rect r = area->rect();
  int a = axis();
  float size = r.size()[a];
  if (size <= 0) return;
  float n = std::clamp((local[a] - r.min()[a]) / size, 0.0f, 1.0f);
  set_normalizedValue(reversed() ? 1 - n : n);
}

void Slider::OnPointerDown(PointerEventData& e) {
  Selectable::OnPointerDown(e);
  if (!IsInteractable() || e.button != InputButton::Left) return;
  UpdateDrag(e);
}

void Slider::OnDrag(PointerEventData& e) {
  if (!IsInteractable() || e.button != InputButton::Left) return;
  UpdateDrag(e);
}

void Slider::OnEnable() {
  Selectable::OnEnable();
  // Brings the stored value into range without raising onValueChanged.
  value_ = Clamp(value_);
  UpdateVisuals();
}

// ---- Scrollbar ----

float Scrollbar::value() const {
  float v = value_;
  // Five steps have four gaps: 0.3 * 4 = 1.2 rounds to 1, giving 0.25. One step or fewer leaves
  // the value continuous.
  if (numberOfSteps > 1) v = std::round(v * static_cast<float>(numberOfSteps - 1)) / static_cast<float>(numberOfSteps - 1);
  return v;
}

void Scrollbar::set_size(float s) {
  size_ = std::isnan(s) ? 0.0f : std::clamp(s, 0.0f, 1.0f);
  UpdateVisuals();
}

void Scrollbar::Set(float v, bool notify) {
  float old = value();
  value_ = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
  // Compares snapped values, though value_ keeps the raw one: with five steps, going from 0.3 to
  // 0.35 stays at 0.25 and raises nothing.
  if (value() == old) return;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(value());
}

void Scrollbar::UpdateVisuals() {
  RectTransform* handle = handleRect.get();
  if (!handle) return;
  int a = axis();
  // Only the track left free by the handle is travelled. Value 0.25 and size 0.2 start at 0.2, so
  // the anchors are 0.2..0.4, or 0.6..0.8 reversed.
  float start = value() * (1 - size_);
  Vector2 mn(0, 0), mx(1, 1);
  if (reversed()) {
    mn[a] = 1 - start - size_;
    mx[a] = 1 - start;
  } else {
    mn[a] = start;
    mx[a] = start + size_;
  }
  handle->set_anchorMin(mn);
  handle->set_anchorMax(mx);
}

void Scrollbar::OnPointerDown(PointerEventData& e) {
  Selectable::OnPointerDown(e);
  if (!IsInteractable() || e.button != InputButton::Left) return;
  RectTransform* area = Container(handleRect, handleRect);
  RectTransform* handle = handleRect.get();
  if (!area || !handle) return;
  Vector2 local;
  if (!e.LocalPointInRectangle(*handle, local)) return;
  if (handle->rect().Contains(local)) return;  // on the handle: a drag will follow
  // On the track: jump so the handle is centred under the pointer.
  Vector2 inArea;
  if (!e.LocalPointInRectangle(*area, inArea)) return;
  Rect r = area->rect();
  int a = axis();
  float track = r.size()[a] * (1 - size_);
  if (track <= 0) return;
  // Half the handle is taken off to get its near edge: on a length of 100 with size 0.2, a pointer
  // at 50 gives (50 - 10) / 80 = 0.5. Results outside 0..1 are limited by Set.
  float pos = (inArea[a] - r.min()[a] - r.size()[a] * size_ * 0.5f) / track;
  set_value(reversed() ? 1 - pos : pos);
}

void Scrollbar::OnBeginDrag(PointerEventData& e) {
  // Reset first, so a drag begun off the handle centres it under the pointer; one begun on it
  // keeps the grip point and avoids a jump.
  dragOffset_ = Vector2::zero();
  RectTransform* handle = handleRect.get();
  if (!handle) return;
  Vector2 local;
  if (e.LocalPointInRectangle(*handle, local) && handle->rect().Contains(local)) dragOffset_ = local - handle->rect().center();
}

void Scrollbar::OnDrag(PointerEventData& e) {
  if (!IsInteractable() || e.button != InputButton::Left) return;
  RectTransform* area = Container(handleRect, handleRect);
  if (!area) return;
  Vector2 local;
  if (!e.LocalPointInRectangle(*area, local)) return;
  Rect r = area->rect();
  int a = axis();
  float track = r.size()[a] * (1 - size_);
  if (track <= 0) return;
  float centre = local[a] - dragOffset_[a];
  float pos = (centre - r.min()[a] - r.size()[a] * size_ * 0.5f) / track;
  set_value(reversed() ? 1 - pos : pos);
}

void Scrollbar::OnEnable() {
  Selectable::OnEnable();
  UpdateVisuals();
}

}  // namespace engine
