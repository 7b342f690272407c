/*
 * Keeps a list of options with one chosen index, and builds the popup for choosing from scratch at
 * each opening. Show creates two object trees, the list under this control and a blocker under the
 * root canvas, and keeps handles to both; Hide destroys them. Item toggles and the blocker's
 * button call back into the control, where a choice passes through Set, which clamps it, updates
 * the caption and raises the event.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

namespace engine {

namespace {
RectTransform* MakeRect(const std::string& name, Transform* parent) {
  SceneObject* o = SceneObject::Create(name, parent);
  // New objects take their parent's layer, so the popup is on the same layer as the control it
  // belongs to.
  o->layer = parent ? parent->sceneObject()->layer : 0;
  return o->AddComponent<RectTransform>();
}
}  // namespace

void Dropdown::set_options(std::vector<OptionData> o) {
  options_ = std::move(o);
  // Clamps the old index to the new options without an event: index 4 with three options left
  // becomes 2.
  Set(value_, false);
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (auto& t : texts) options_.emplace_back(t);
  // The index stays as it was, so after ClearOptions, which sets it to 0, the first text added
  // becomes the caption.
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<OptionData>& o) {
  options_.insert(options_.end(), o.begin(), o.end());
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options_.clear();
  value_ = 0;
  RefreshShownValue();
}

void Dropdown::Set(int v, bool notify) {
  int clamped = options_.empty() ? 0 : std::clamp(v, 0, static_cast<int>(options_.size()) - 1);
  // Choosing the current value again raises no event, but the caption is still refreshed because
  // the option behind the index may have changed.
  if (clamped == value_) {
    RefreshShownValue();
    return;
  }
  value_ = clamped;
  // Value and caption are both up to date before listeners run, so a listener reading them sees
  // the new choice.
  RefreshShownValue();
  if (notify) onValueChanged.Invoke(value_);
}

void Dropdown::RefreshShownValue() {
  const OptionData* o = options_.empty() ? nullptr : &options_[static_cast<size_t>(std::clamp(value_, 0, static_cast<int>(options_.size()) - 1))];
  if (Text* t = captionText.get()) t->set_text(o ? o->text : "");
  if (Image* i = captionImage.get()) {
    i->set_sprite(o ? o->image : nullptr);
    // An option without a picture disables the image component rather than leaving it drawing with
    // no sprite.
    i->set_enabled(o && o->image);
  }
}

RectTransform* Dropdown::list() const {
  SceneObject* l = list_.get();
  return l ? dynamic_cast<RectTransform*>(&l->transform()) : nullptr;
}

void Dropdown::Show() {
  if (!isActiveAndEnabled() || !IsInteractable() || IsExpanded()) return;
  Canvas* canvas = GetComponentInParent<Canvas>();
  if (!canvas) return;
  Canvas* root = canvas->rootCanvas();
  Text* caption = captionText.get();
  int n = static_cast<int>(options_.size());
  // The list wears the control's own background, so the caption's text colour reads on it.
  const Graphic* face = targetGraphic.get();
  const Color listColor = face ? face->color() : Color::white();

  RectTransform* rt = MakeRect("Dropdown List", &transform());
  rt->set_anchorMin(Vector2(0, 0));
  rt->set_anchorMax(Vector2(1, 0));
  rt->set_pivot(Vector2(0.5f, 1));
  // As tall as its items up to listHeight: with the defaults, 3 options give 120 units, while 8
  // give 200 and the 320 units of content scroll.
  rt->set_sizeDelta(Vector2(0, std::min(listHeight, itemHeight * static_cast<float>(n))));
  // The list's top edge is its pivot and is anchored to the control's bottom edge, so it hangs 2
  // units below.
  rt->set_anchoredPosition(Vector2(0, -2));
  SceneObject* listObj = rt->sceneObject();
  auto* listCanvas = listObj->AddComponent<Canvas>();
  listCanvas->overrideSorting = true;
  listCanvas->set_sortingOrder(listSortingOrder);
  listCanvas->worldCamera = canvas->worldCamera;
  listObj->AddComponent<GraphicRaycaster>();
  listObj->AddComponent<Image>()->set_color(listColor);
  auto* scroll = listObj->AddComponent<ScrollRect>();
  scroll->horizontal = false;
  scroll->movementType = ScrollRect::MovementType::Clamped;

  RectTransform* viewport = MakeRect("Viewport", rt);
  viewport->Stretch();
  viewport->sceneObject()->AddComponent<RectMask2D>();
  RectTransform* content = MakeRect("Content", viewport);
  content->set_anchorMin(Vector2(0, 1));
  content->set_anchorMax(Vector2(1, 1));
  content->set_pivot(Vector2(0.5f, 1));
  content->set_sizeDelta(Vector2(0, itemHeight * static_cast<float>(n)));
  content->set_anchoredPosition(Vector2::zero());
  scroll->content = content;
  scroll->viewport = viewport;

  // The callbacks hold a handle instead of this, so one that runs after the control is gone does
  // nothing.
  Handle<Dropdown> self(this);
  for (int i = 0; i < n; ++i) {
    RectTransform* item = MakeRect("Item " + std::to_string(i) + ": " + options_[static_cast<size_t>(i)].text, content);
    item->set_anchorMin(Vector2(0, 1));
    item->set_anchorMax(Vector2(1, 1));
    item->set_pivot(Vector2(0.5f, 1));
    item->set_sizeDelta(Vector2(0, itemHeight));
    // Items are placed by hand, with no layout group: at the default height item 2 has its top 80
    // units below the content's top.
    item->set_anchoredPosition(Vector2(0, -itemHeight * static_cast<float>(i)));
    auto* background = item->sceneObject()->AddComponent<Image>();
    background->set_color(listColor);
    auto* toggle = item->sceneObject()->AddComponent<Toggle>();
    toggle->targetGraphic = background;
    // Marks the current choice without notifying, as building the list is not a choice.
    toggle->SetIsOnWithoutNotify(i == value_);
    RectTransform* labelRt = MakeRect("Item Label", item);
    labelRt->Stretch();
    labelRt->set_offsetMin(Vector2(10, 0));
    labelRt->set_offsetMax(Vector2(-10, 0));
    auto* label = labelRt->sceneObject()->AddComponent<Text>();
    label->set_text(options_[static_cast<size_t>(i)].text);
    label->alignment = TextAnchor::MiddleLeft;
    label->raycastTarget = false;
    if (caption) {
      label->set_font(caption->font());
      label->fontSize = caption->fontSize;
      label->set_color(caption->color());
    }
    // The toggle's new state is ignored: a click that switches the current item off still counts
    // as choosing it and closes the list.
    toggle->onValueChanged.Subscribe([self, i](bool) {
      if (Dropdown* d = self.get()) {
        d->set_value(i);
        d->Hide();
      }
    });
  }

  // Covers the root canvas just under the list: a click elsewhere closes it.
  RectTransform* blocker = MakeRect("Blocker", &root->transform());
  blocker->Stretch();
  SceneObject* blockerObj = blocker->sceneObject();
  auto* blockerCanvas = blockerObj->AddComponent<Canvas>();
  blockerCanvas->overrideSorting = true;
  blockerCanvas->set_sortingOrder(listSortingOrder - 1);
  blockerCanvas->worldCamera = canvas->worldCamera;
  blockerObj->AddComponent<GraphicRaycaster>();
  // Invisible, but it gives the ray caster a graphic to hit over the whole root canvas.
  blockerObj->AddComponent<Image>()->set_color(Color::clear());
  blockerObj->AddComponent<Button>()->onClick.Subscribe([self] {
    if (Dropdown* d = self.get()) d->Hide();
  });

  list_ = listObj;
  blocker_ = blockerObj;
  // Runs after both handles are stored, so a listener can already use list() or close the popup
  // with Hide.
  onShow.Invoke(*rt);
}

void Dropdown::Hide() {
  if (SceneObject* l = list_.get()) Destroy(l);
  if (SceneObject* b = blocker_.get()) Destroy(b);
  // Clearing the handles makes IsExpanded false at once, even while the destroyed objects wait for
  // the end of the frame.
  list_.reset();
  blocker_.reset();
}

void Dropdown::OnPointerClick(PointerEventData& e) {
  if (e.button == InputButton::Left) Show();
}

void Dropdown::OnSubmit(BaseEventData&) { Show(); }
void Dropdown::OnCancel(BaseEventData&) { Hide(); }

void Dropdown::OnEnable() {
  Selectable::OnEnable();
  RefreshShownValue();
}

void Dropdown::OnDisable() {
  Selectable::OnDisable();
  // The blocker lives under the root canvas, not under this control, so disabling the control
  // would otherwise leave it there catching clicks.
  Hide();
}

}  // namespace engine
