/*
 * Keeps hover, press and selection as separate flags and reduces them to one state that picks the
 * tint. The event handlers change a flag and then call DoStateTransition, which derives the state
 * afresh and fades the target graphic. Update compares the derived state with lastState_, which
 * catches changes that reach the control without an event.
 */
#include "engine/ui/Selectable.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

namespace engine {

// A field added to ColorBlock must be compared here too, or set_colors will drop changes made to
// that field alone.
bool operator==(const ColorBlock& a, const ColorBlock& b) {
  return a.normalColor == b.normalColor && a.highlightedColor == b.highlightedColor &&
         a.pressedColor == b.pressedColor && a.selectedColor == b.selectedColor &&
         a.disabledColor == b.disabledColor && a.colorMultiplier == b.colorMultiplier &&
         a.fadeDuration == b.fadeDuration;
}

void Selectable::set_interactable(bool v) {
  if (interactable_ == v) return;
  interactable_ = v;
  if (!v) {
    // A press held at this moment is forgotten, so enabling the control again does not show it as
    // pressed.
    pointerDown_ = false;
    if (EventSystem* es = EventSystem::current(); es && es->currentSelectedObject() == sceneObject())
      es->SetSelectedObject(nullptr);
  }
  DoStateTransition(false);
}

void Selectable::set_colors(const ColorBlock& c) {
  if (c == colors_) return;
  colors_ = c;
  DoStateTransition(true);
}

bool Selectable::IsInteractable() const {
  return interactable_ && sceneObject() && CanvasGroup::AllowsInteraction(sceneObject());
}

// The order is the priority: a control that is both selected and hovered shows as Selected, and a
// press outranks both.
SelectionState Selectable::currentSelectionState() const {
  if (!IsInteractable()) return SelectionState::Disabled;
  if (pointerDown_) return SelectionState::Pressed;
  if (selected_) return SelectionState::Selected;
  if (pointerInside_) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

void Selectable::DoStateTransition(bool instant) {
  SelectionState s = currentSelectionState();
  // Recorded before the early returns; otherwise a control without a tint or graphic would start a
  // transition on each Update after a state change.
  lastState_ = s;
  if (transition != Transition::ColorTint) return;
  Graphic* g = targetGraphic.get();
  if (!g) return;
  Color c;
  switch (s) {
    case SelectionState::Normal: c = colors_.normalColor; break;
    case SelectionState::Highlighted: c = colors_.highlightedColor; break;
    case SelectionState::Pressed: c = colors_.pressedColor; break;
    case SelectionState::Selected: c = colors_.selectedColor; break;
    case SelectionState::Disabled: c = colors_.disabledColor; break;
  }
  g->CrossFadeColor(c * colors_.colorMultiplier, instant ? 0.0f : colors_.fadeDuration, true, true);
}

void Selectable::Select() {
  EventSystem* es = EventSystem::current();
  // Asking for a selection while the event system is in the middle of one is dropped, not queued.
  if (!es || es->alreadySelecting()) return;
  es->SetSelectedObject(sceneObject());
}

void Selectable::OnPointerEnter(PointerEventData&) {
  pointerInside_ = true;
  DoStateTransition(false);
}

void Selectable::OnPointerExit(PointerEventData&) {
  pointerInside_ = false;
  DoStateTransition(false);
}

void Selectable::OnPointerDown(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  if (IsInteractable()) Select();
  // Set even when not interactable: the state stays Disabled, but turns to Pressed if a canvas
  // group allows interaction during the hold.
  pointerDown_ = true;
  DoStateTransition(false);
}

void Selectable::OnPointerUp(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  pointerDown_ = false;
  DoStateTransition(false);
}

void Selectable::OnSelect(BaseEventData&) {
  selected_ = true;
  DoStateTransition(false);
}

void Selectable::OnDeselect(BaseEventData&) {
  selected_ = false;
  DoStateTransition(false);
}

void Selectable::Awake() {
  if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() {
  if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
  DoStateTransition(true);
}

void Selectable::OnDisable() {
  // Cleared so that the control does not come back highlighted, pressed or selected from before.
  pointerInside_ = false;
  pointerDown_ = false;
  selected_ = false;
  DoStateTransition(true);
}

void Selectable::Update() {
  // Canvas groups above may change at any time.
  if (currentSelectionState() != lastState_) DoStateTransition(false);
}

}  // namespace engine
