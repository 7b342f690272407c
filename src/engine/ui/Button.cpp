/*
 * Turns left clicks and submits into onClick calls for buttons and state flips for toggles. A flip
 * goes through Toggle::Set, which asks the group's rule first, stores the state, updates the check
 * mark, lets the group switch the others off and then raises onValueChanged. Toggles join their
 * group when enabled and leave it when disabled; the group keeps handles, so a destroyed toggle
 * reads as null.
 */
#include "engine/ui/Button.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/ui/Graphic.h"

namespace engine {

void Button::Press() {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  Press();
}

void Button::OnSubmit(BaseEventData&) { Press(); }

// ---- Toggle ----

void Toggle::set_group(ToggleGroup* g) {
  // The old group is left before the new one is joined. A disabled toggle just stores the group,
  // and OnEnable registers it later.
  if (ToggleGroup* old = group_.get()) old->UnregisterToggle(this);
  group_ = g;
  if (g && isActiveAndEnabled()) {
    g->RegisterToggle(this);
    if (isOn_) g->NotifyToggleOn(this);
  }
}

void Toggle::Set(bool v, bool notify) {
  if (isOn_ == v) {
    ShowGraphic();  // a check mark given after the toggle was enabled shows the state too
    return;
  }
  ToggleGroup* g = group_.get();
  // The last toggle on in a group that does not allow none stays on.
  if (!v && g && g->isActiveAndEnabled() && !g->allowSwitchOff && isActiveAndEnabled()) {
    bool othersOn = false;
    for (Toggle* t : g->ActiveToggles())
      if (t != this) othersOn = true;
    if (!othersOn) return;
  }
  isOn_ = v;
  ShowGraphic();
  if (v && g && g->isActiveAndEnabled()) g->NotifyToggleOn(this, notify);
  if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::ShowGraphic() {
  if (Graphic* g = graphic.get()) g->CrossFadeColor(Color(1, 1, 1, isOn_ ? 1.0f : 0.0f), 0, true, true);
}

void Toggle::InternalToggle() {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  set_isOn(!isOn_);
}

void Toggle::OnPointerClick(PointerEventData& e) {
  if (e.button != InputButton::Left) return;
  InternalToggle();
}

void Toggle::OnSubmit(BaseEventData&) { InternalToggle(); }

void Toggle::OnEnable() {
  Selectable::OnEnable();
  if (ToggleGroup* g = group_.get()) g->RegisterToggle(this);
  ShowGraphic();
}

void Toggle::OnDisable() {
  Selectable::OnDisable();
  if (ToggleGroup* g = group_.get()) g->UnregisterToggle(this);
}

void ToggleGroup::RegisterToggle(Toggle* t) {
  for (auto& h : toggles_)
    if (h.get() == t) return;
  toggles_.emplace_back(t);
}

void ToggleGroup::UnregisterToggle(Toggle* t) {
  // Handles of destroyed toggles are dropped in the same pass.
  std::erase_if(toggles_, [&](const Handle<Toggle>& h) { return !h.alive() || h.get() == t; });
}

void ToggleGroup::NotifyToggleOn(Toggle* on, bool sendCallback) {
  // Iterates a copy, since onValueChanged may run code that adds or removes toggles.
  auto copy = toggles_;
  for (auto& h : copy) {
    Toggle* t = h.get();
    if (!t || t == on || !t->isOn_) continue;
    // Written directly instead of through Set, so the last-one-on rule is not asked here.
    t->isOn_ = false;
    t->ShowGraphic();
    if (sendCallback) t->onValueChanged.Invoke(false);
  }
}

bool ToggleGroup::AnyTogglesOn() const { return !ActiveToggles().empty(); }

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
  std::vector<Toggle*> out;
  for (auto& h : toggles_)
    if (Toggle* t = h.get(); t && t->isOn()) out.push_back(t);
  return out;
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
  bool old = allowSwitchOff;
  // Raised for the loop, as Set would otherwise refuse to turn off the last toggle that is on.
  allowSwitchOff = true;
  auto copy = toggles_;
  for (auto& h : copy)
    if (Toggle* t = h.get()) {
      if (sendCallback)
        t->set_isOn(false);
      else
        t->SetIsOnWithoutNotify(false);
    }
  allowSwitchOff = old;
}

}  // namespace engine
