/*
 * Shows one shared help box below the control that the pointer enters, and hides it on exit,
 * selection, deselection or after a delay. Each Tooltip keeps its own localized text and hide
 * timer, while all of them write to the single TooltipView that Instance finds. Entering places
 * the box first and then restarts the timer. Without a view nothing is shown, but the timer is
 * still handled.
 */
#include "app/Tooltip.h"

#include "common/Config.h"
#include "common/Strings.h"
#include "common/Widgets.h"
#include "devices/DeviceSettings.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace app {

engine::Handle<TooltipView> TooltipView::instance;

TooltipView* TooltipView::Instance() {
  if (auto* view = instance.get()) return view;
  // The scene is searched only while the handle is empty, so a view that has gone is looked for
  // again at the next call.
  instance = engine::Engine::Get().scene().FindObjectOfType<TooltipView>(true);
  return instance.get();
}

TooltipView* TooltipView::Create(engine::Transform* canvas) {
  // Light on the dark pages, so the help reads as something laid over them.
  engine::Image* box = Widgets::Panel(canvas, "TooltipView", Widgets::TextColor, {0.5f, 0.5f}, {0, 0}, {380, 56});
  box->raycastTarget = false;
  auto* sorting = box->sceneObject()->AddComponent<engine::Canvas>();
  sorting->overrideSorting = true;
  sorting->set_sortingOrder(31000);  // over the pages and an open drop-down list
  engine::Text* text = Widgets::Fitted(Widgets::Label(&box->transform(), "Text", "", 20, engine::TextAnchor::MiddleCenter,
                                                      Widgets::Background, {0.5f, 0.5f}, {0, 0}, {360, 52}));
  text->raycastTarget = false;
  auto* view = box->sceneObject()->AddComponent<TooltipView>();
  view->tooltipText = text;
  view->HideTooltip();
  return view;
}

void TooltipView::Awake() {
  instance = this;
  HideTooltip();
}

void TooltipView::OnDestroy() {
  // Only the registered view clears the handle; an older one that is destroyed late must not
  // unregister its successor.
  if (instance.get() == this) instance = nullptr;
}

void TooltipView::ShowTooltip(const std::string& text, const engine::Vector3& position,
                              const engine::Quaternion& rotation) {
  // Texts written in tables carry line breaks as the two characters backslash and n.
  std::string shown;
  shown.reserve(text.size());
  // The four characters a, backslash, n, b become three: a, a line break, b. A backslash at the
  // very end has nothing after it and is kept as it is.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      shown += '\n';
      ++i;
    } else {
      shown += text[i];
    }
  }
  if (auto* label = tooltipText.get(); label && label->text() != shown) label->set_text(shown);
  transform().set_position(position);
  transform().set_rotation(rotation);
  // Activated last, so the box appears with its text and place already set.
  sceneObject()->SetActive(true);
}

void TooltipView::HideTooltip() { sceneObject()->SetActive(false); }

namespace {

// Searches depth first, starting with t itself, and gives null when there is no rectangle in the
// whole subtree.
engine::RectTransform* FirstRect(engine::Transform* t) {
  if (auto* rect = dynamic_cast<engine::RectTransform*>(t)) return rect;
  for (auto* child : t->children())
    if (auto* rect = FirstRect(child)) return rect;
  return nullptr;
}

engine::Routine HideLater(float seconds) {
  co_await engine::WaitForSeconds(seconds);
  // The view is looked up after the wait because it may have been destroyed or replaced in the
  // meantime.
  if (auto* view = TooltipView::Instance()) view->HideTooltip();
}

}  // namespace

bool Tooltip::Allowed() const { return ShowOverrideDeviceSettings || devices::DeviceSettings::Current().ShowTooltip(); }

engine::Vector3 Tooltip::Position() const {
  float offset = 0;
  if (Config::DeviceSettings().IsVR()) {
    offset = 0.6f;
  } else if (auto* rect = FirstRect(&transform())) {
    // The height is in the rectangle's own units; the offset is applied in the world.
    offset = 1.7f * rect->rect().height * rect->lossyScale().y;
  }
  // Subtracted along the world's vertical axis, so the box sits below the control however the
  // control is turned.
  return transform().position() - engine::Vector3{0, offset, 0};
}

void Tooltip::SetKey(const std::string& key) {
  // The old key's subscription goes first, so a later change of its text cannot overwrite the new
  // one.
  subscription_.Unsubscribe();
  reference_.SetReference(Strings::TableName, key);
  subscription_ = reference_.Subscribe([this](const std::string& text) { Text = text; });
  // Read directly as well, so Text is right at once and does not depend on a change being
  // announced.
  Text = reference_.GetLocalizedString();
}

Tooltip* Tooltip::AddTo(engine::SceneObject* control, const std::string& key) {
  if (!control) return nullptr;
  auto* tooltip = control->AddComponent<Tooltip>();
  tooltip->SetKey(key);
  return tooltip;
}

void Tooltip::Hide() {
  if (auto* view = TooltipView::Instance()) view->HideTooltip();
  StopCoroutine(hideRoutine_);
  hideRoutine_ = {};
}

void Tooltip::OnPointerEnter(engine::PointerEventData&) {
  if (!Allowed()) return;
  if (auto* view = TooltipView::Instance()) view->ShowTooltip(Text, Position(), transform().rotation());
  // An earlier wait would hide the box too soon: with a delay of 5 s, entering again after 3 s
  // would leave it only 2 s.
  StopCoroutine(hideRoutine_);
  hideRoutine_ = StartCoroutine(HideLater(HideAfterSeconds));
}

void Tooltip::OnPointerExit(engine::PointerEventData&) {
  if (Allowed()) Hide();
}
void Tooltip::OnSelect(engine::BaseEventData&) {
  if (Allowed()) Hide();
}
void Tooltip::OnDeselect(engine::BaseEventData&) {
  if (Allowed()) Hide();
}

}  // namespace app
