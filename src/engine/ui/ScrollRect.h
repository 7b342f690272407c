#pragma once
// Scrolls its content rectangle inside a viewport by drag and by scroll events. Normalized
// position 0 is the bottom (or left) end of the content, 1 the top (or right). Clamped movement
// keeps the content over the viewport; elastic movement lets it overshoot while dragged and
// springs back; unrestricted does neither. Scroll bars follow the position and size, and with
// AutoHide their objects are hidden while the content fits.
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2.h"
#include "engine/ui/EventInterfaces.h"

namespace engine {

class RectTransform;
class Scrollbar;

class ScrollRect : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  enum class MovementType { Unrestricted, Elastic, Clamped };
  enum class ScrollbarVisibility { Permanent, AutoHide, AutoHideAndExpandViewport };

  Handle<RectTransform> content;
  Handle<RectTransform> viewport;  // none: this object's rectangle
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;
  float scrollSensitivity = 1;
  Event<Vector2> onValueChanged;

  Scrollbar* horizontalScrollbar() const { return hBar_.get(); }
  void set_horizontalScrollbar(Scrollbar* s);
  Scrollbar* verticalScrollbar() const { return vBar_.get(); }
  void set_verticalScrollbar(Scrollbar* s);
  ScrollbarVisibility horizontalScrollbarVisibility = ScrollbarVisibility::Permanent;
  ScrollbarVisibility verticalScrollbarVisibility = ScrollbarVisibility::Permanent;

  Vector2 normalizedPosition();
  void set_normalizedPosition(const Vector2& p);
  float horizontalNormalizedPosition();
  void set_horizontalNormalizedPosition(float v) { SetNormalized(v, 0); }
  float verticalNormalizedPosition();
  void set_verticalNormalizedPosition(float v) { SetNormalized(v, 1); }
  void StopMovement() {}

  void OnInitializePotentialDrag(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData& e) override;

  void LateUpdate() override;
  void OnDisable() override;

 private:
  struct Bounds2 {
    Vector2 min, max;
    Vector2 size() const { return max - min; }
  };
  RectTransform* viewRect() const;
  Bounds2 ViewBounds() const;
  Bounds2 ContentBounds() const;
  Vector2 CalculateOffset(const Vector2& delta) const;
  void SetContentAnchoredPosition(Vector2 p);
  void SetNormalized(float v, int axis);
  void UpdateScrollbars();
  void OnBarChanged(int axis, float v);

  Handle<Scrollbar> hBar_, vBar_;
  ScopedSubscription hSub_, vSub_;
  bool dragging_ = false;
  Vector2 pointerStartLocal_;
  Vector2 contentStart_;
  Vector2 lastPosition_;
  bool updatingBars_ = false;
};

}  // namespace engine
