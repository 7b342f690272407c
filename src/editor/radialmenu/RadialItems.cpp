/*
 * Implements how the menu's items light up, hold and click. Activate colours the sector and may
 * start the DelayedSelection routine, which fills the progress bar and ends in the virtual Click;
 * Deactivate stops that routine and empties the bar. A toggle reuses this path but lets Click flip
 * its state and raise one of two events. Enabled, toggled and hovered together decide the colours.
 */
#include "editor/radialmenu/RadialItems.h"

#include "app/PopUpManager.h"
#include "editor/EditorState.h"
#include "editor/IEditableTag.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace editor {

namespace {
// Summed frame times can end a hair short: 0.49995 s already counts as a full 0.5 s hold instead
// of costing one more frame.
constexpr float kTimeSlack = 1e-4f;
}

void RadialItemScript::SetSectorColor(const engine::Color& color) {
  if (auto* sector = Sector.get()) sector->set_color(color);
}

void RadialItemScript::SetItemColor(const engine::Color& color) {
  if (auto* icon = Icon.get()) icon->set_color(color);
  if (auto* label = Label.get()) label->set_color(color);
}

void RadialItemScript::Activate(bool triggerSelection) {
  SetActivatedColors();
  if (triggerSelection && isEnabled && !app::PopUpManager::IsAPopUpActive()) {
    // A repeated Activate restarts the hold from zero, so two holds never run on one item.
    if (!hold_.done()) StopCoroutine(hold_);
    hold_ = StartCoroutine(DelayedSelection(0.5f));
  }
}

void RadialItemScript::SetActivatedColors() { SetSectorColor(isEnabled ? HoverColor : DisabledHoverColor); }

void RadialItemScript::Deactivate() {
  SetDeactivatedColors();
  if (!hold_.done()) StopCoroutine(hold_);
  hold_ = {};
  if (auto* bar = ProgressBar.get()) bar->set_fillAmount(0);
}

void RadialItemScript::SetDeactivatedColors() { SetSectorColor(NormalColor); }

void RadialItemScript::Click() {
  // Checked again at the click, since a plain item can be disabled while its hold runs.
  if (isEnabled) OnClickEvent.Invoke();
}

void RadialItemScript::Enable() {
  isEnabled = true;
  SetItemColor(EnabledIconAndTextColor);
}

void RadialItemScript::Disable() {
  isEnabled = false;
  SetItemColor(DisabledIconAndTextColor);
}

engine::Routine RadialItemScript::DelayedSelection(float selectionTime) {
  float t = 0;
  while (t + kTimeSlack < selectionTime) {
    if (auto* bar = ProgressBar.get()) bar->set_fillAmount(t / selectionTime);
    co_await engine::NextFrame();
    t += engine::Time::deltaTime();
  }
  if (auto* bar = ProgressBar.get()) bar->set_fillAmount(1);
  // A click listener may destroy this item, so its members are touched afterwards only if the
  // handle still finds it.
  engine::Handle<RadialItemScript> self(this);
  Click();
  if (self)
    if (auto* bar = ProgressBar.get()) bar->set_fillAmount(0);
}

void ToggleableRadialItemScript::Activate(bool triggerSelection) {
  // Set before the colours and events, because UpdateColor picks the hover shade from it.
  hovered = true;
  RadialItemScript::Activate(triggerSelection);
}

void ToggleableRadialItemScript::Deactivate() {
  hovered = false;
  RadialItemScript::Deactivate();
}

void ToggleableRadialItemScript::SetActivatedColors() {
  if (toggled) {
    if (auto* bar = ProgressBar.get()) bar->set_color(ToggledProgressBarColor);
    SetSectorColor(ToggledHoverColor);
    return;
  }
  // Takes back the toggled bar colour that an earlier activation may have left.
  if (auto* bar = ProgressBar.get()) bar->set_color(ProgressBarColor);
  RadialItemScript::SetActivatedColors();
}

void ToggleableRadialItemScript::SetDeactivatedColors() { SetSectorColor(toggled ? ToggledNormalColor : NormalColor); }

void ToggleableRadialItemScript::Click() {
  if (toggled) ToggleOff();
  else ToggleOn();
}

void ToggleableRadialItemScript::ToggleOn() {
  engine::Handle<ToggleableRadialItemScript> self(this);
  // The state changes before the event, so listeners already read the new value.
  toggled = true;
  OnClickEvent.Invoke();
  if (self) UpdateColor();
}

void ToggleableRadialItemScript::ToggleOff() {
  engine::Handle<ToggleableRadialItemScript> self(this);
  toggled = false;
  OnUnclickEvent.Invoke();
  if (self) UpdateColor();
}

void ToggleableRadialItemScript::UpdateColor() {
  if (hovered) SetSectorColor(toggled ? ToggledHoverColor : HoverColor);
  else SetSectorColor(toggled ? ToggledNormalColor : NormalColor);
}

void ToggleableRadialItemScript::Disable() {
  // Turning off first lets listeners of OnUnclickEvent undo the toggle's effect while the item
  // still counts as enabled.
  if (toggled) ToggleOff();
  RadialItemScript::Disable();
}

void SelectedTagRadialItemScript::Update() {
  if (!textMesh) textMesh = GetComponentInChildren<engine::Text>(true);
  auto* label = textMesh.get();
  if (!label) return;
  IEditableTag* selected = EditorState::SelectedTopic();
  std::string name;
  if (selected && selected->Topic()) name = selected->Topic()->Name().value_or("");
  // Polled every frame, but the label is written only when the name differs.
  if (label->text() != name) label->set_text(name);
}

}  // namespace editor
