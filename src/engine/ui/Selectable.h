#pragma once
// Base of the controls a pointer works (buttons, toggles, sliders, ...). It tracks hover, press
// and selection and tints its target graphic from its colour block. A control is interactable
// when its own flag is set and every canvas group above it allows interaction; a control that is
// not interactable ignores pointers (its graphic still blocks what is behind it).
#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/ui/EventInterfaces.h"

namespace engine {

class Graphic;

struct ColorBlock {
  Color normalColor = Color::white();
  Color highlightedColor{245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1};
  Color pressedColor{200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 1};
  Color selectedColor{245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1};
  Color disabledColor{200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 128 / 255.0f};
  float colorMultiplier = 1;
  float fadeDuration = 0.1f;
  static ColorBlock defaultColorBlock() { return {}; }
};
bool operator==(const ColorBlock& a, const ColorBlock& b);

enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

class Selectable : public Component,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
 public:
  enum class Transition { None, ColorTint };

  bool interactable() const { return interactable_; }
  void set_interactable(bool v);
  Transition transition = Transition::ColorTint;
  const ColorBlock& colors() const { return colors_; }
  void set_colors(const ColorBlock& c);
  Handle<Graphic> targetGraphic;

  // Own flag and every canvas group above.
  bool IsInteractable() const;
  SelectionState currentSelectionState() const;
  bool isPointerInside() const { return pointerInside_; }
  bool isPointerDown() const { return pointerDown_; }
  // Makes this the event system's selected object.
  void Select();

  void OnPointerEnter(PointerEventData& e) override;
  void OnPointerExit(PointerEventData& e) override;
  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnSelect(BaseEventData& e) override;
  void OnDeselect(BaseEventData& e) override;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 protected:
  // Applies the tint of the current state (instant: no fade).
  void DoStateTransition(bool instant);
  bool selected_ = false;

 private:
  bool interactable_ = true;
  ColorBlock colors_;
  bool pointerInside_ = false;
  bool pointerDown_ = false;
  SelectionState lastState_ = SelectionState::Normal;
  bool groupsAllowed_ = true;
};

}  // namespace engine
