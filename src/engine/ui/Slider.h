/*
 * Offers two controls that turn presses and drags into a number and show it through rectangle
 * anchors. Both build on Selectable for hover, press and tint, and keep their state behind setters
 * that redraw and notify. Direction and the rectangle handles are plain fields: assigning them
 * redraws nothing until the next visual update, such as a value change or OnEnable.
 */
#pragma once
// A value between minValue and maxValue set by dragging along the control. The fill rectangle
// grows to the value and the handle sits at it (both by their anchors).
// Scrollbar: a handle of size (0..1 of the track) whose position is value (0..1).
#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"

namespace engine {

class RectTransform;

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
 public:
  using Direction = SliderDirection;
  // Carries the value after limiting and rounding, and is raised only when that differs from
  // before.
  Event<float> onValueChanged;
  Handle<RectTransform> fillRect;
  Handle<RectTransform> handleRect;
  Direction direction = Direction::LeftToRight;

  float minValue() const { return min_; }
  void set_minValue(float v);
  float maxValue() const { return max_; }
  void set_maxValue(float v);
  bool wholeNumbers() const { return whole_; }
  void set_wholeNumbers(bool v);
  float value() const;
  void set_value(float v) { Set(v, true); }
  // Moves the visuals like set_value but raises no event, for callers that mirror a value held
  // elsewhere.
  void SetValueWithoutNotify(float v) { Set(v, false); }
  float normalizedValue() const;
  void set_normalizedValue(float v);

  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  // Lets a drag begin without first crossing the threshold, so small adjustments register.
  void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }
  void OnEnable() override;

 private:
  void Set(float v, bool notify);
  float Clamp(float v) const;
  void UpdateVisuals();
  void UpdateDrag(const PointerEventData& e);
  int axis() const { return direction == Direction::LeftToRight || direction == Direction::RightToLeft ? 0 : 1; }
  // True when the value grows towards the lower coordinate, leftwards or downwards; positions are
  // then mirrored as 1 - n.
  bool reversed() const { return direction == Direction::RightToLeft || direction == Direction::TopToBottom; }
  float min_ = 0, max_ = 1, value_ = 0;
  bool whole_ = false;
};

class Scrollbar : public Selectable, public IDragHandler, public IBeginDragHandler, public IInitializePotentialDragHandler {
 public:
  using Direction = SliderDirection;
  Event<float> onValueChanged;
  Handle<RectTransform> handleRect;
  Direction direction = Direction::LeftToRight;
  // 0: continuous; otherwise the value snaps to this many steps.
  int numberOfSteps = 0;

  // The snapped value, which can differ from the stored value_ when numberOfSteps exceeds 1.
  float value() const;
  void set_value(float v) { Set(v, true); }
  void SetValueWithoutNotify(float v) { Set(v, false); }
  float size() const { return size_; }
  void set_size(float s);

  void OnPointerDown(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnInitializePotentialDrag(PointerEventData& e) override { e.useDragThreshold = false; }
  void OnEnable() override;

 private:
  void Set(float v, bool notify);
  void UpdateVisuals();
  int axis() const { return direction == Direction::LeftToRight || direction == Direction::RightToLeft ? 0 : 1; }
  bool reversed() const { return direction == Direction::RightToLeft || direction == Direction::TopToBottom; }
  float value_ = 0, size_ = 0.2f;
  // Pointer position relative to the handle's centre when the drag began; zero if it began off the
  // handle.
  Vector2 dragOffset_;
};

}  // namespace engine
