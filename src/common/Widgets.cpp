/*
 * Builds interface objects in code and keeps two kinds of label adjusted while they live. Rect and
 * Stretched make the bare objects; Panel and Label add a graphic to a Rect, and TextButton
 * combines a Panel, a Button, a stretched text and a DisabledLook. FitText and DisabledLook run in
 * LateUpdate and change the label only when what they compare has changed.
 */
#include "common/Widgets.h"

#include "engine/core/SceneObject.h"
#include "engine/text/Font.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace app::Widgets {

// Both anchors sit at one point, so sizeDelta is the size itself and does not follow the parent's.
// With the pivot there too, anchor (0.5, 0.5) and position (0, 0) centre the box in its parent.
engine::RectTransform* Rect(engine::Transform* parent, const std::string& name, engine::Vector2 anchor,
                            engine::Vector2 position, engine::Vector2 size) {
  engine::SceneObject* obj = engine::SceneObject::Create(name, parent);
  auto* rect = obj->AddComponent<engine::RectTransform>();
  rect->set_anchorMin(anchor);
  rect->set_anchorMax(anchor);
  rect->set_pivot(anchor);
  rect->set_sizeDelta(size);
  rect->set_anchoredPosition(position);
  return rect;
}

engine::RectTransform* Stretched(engine::Transform* parent, const std::string& name) {
  engine::SceneObject* obj = engine::SceneObject::Create(name, parent);
  auto* rect = obj->AddComponent<engine::RectTransform>();
  rect->Stretch();
  return rect;
}

engine::Image* Panel(engine::Transform* parent, const std::string& name, const engine::Color& color,
                     engine::Vector2 anchor, engine::Vector2 position, engine::Vector2 size) {
  engine::RectTransform* rect = Rect(parent, name, anchor, position, size);
  auto* image = rect->sceneObject()->AddComponent<engine::Image>();
  image->set_color(color);
  return image;
}

engine::Text* Label(engine::Transform* parent, const std::string& name, const std::string& text, int fontSize,
                    engine::TextAnchor alignment, const engine::Color& color, engine::Vector2 anchor,
                    engine::Vector2 position, engine::Vector2 size, bool bold) {
  engine::RectTransform* rect = Rect(parent, name, anchor, position, size);
  auto* label = rect->sceneObject()->AddComponent<engine::Text>();
  label->set_text(text);
  label->fontSize = fontSize;
  label->alignment = alignment;
  label->set_color(color);
  label->raycastTarget = false;
  if (bold) label->SetFontFamily("OpenSansSemiBold");
  return label;
}

engine::Button* TextButton(engine::Transform* parent, const std::string& name, const std::string& label,
                           const engine::Color& color, engine::Vector2 anchor, engine::Vector2 position,
                           engine::Vector2 size) {
  engine::Image* background = Panel(parent, name, color, anchor, position, size);
  auto* button = background->sceneObject()->AddComponent<engine::Button>();
  button->targetGraphic = background;
  engine::RectTransform* textRect = Stretched(&background->transform(), "Text");
  auto* text = textRect->sceneObject()->AddComponent<engine::Text>();
  text->set_text(label);
  text->fontSize = 24;
  text->alignment = engine::TextAnchor::MiddleCenter;
  text->set_color(TextColor);
  // The text covers the whole button, so it must leave the pointer to the background.
  text->raycastTarget = false;
  text->SetFontFamily("OpenSansSemiBold");
  auto* look = background->sceneObject()->AddComponent<DisabledLook>();
  look->button = button;
  look->label = text;
  return button;
}

engine::Text* ButtonLabel(engine::Button* button) {
  return button ? button->sceneObject()->GetComponentInChildren<engine::Text>(true) : nullptr;
}

void FitText::LateUpdate() {
  engine::Text* text = text_.get();
  if (!text) {
    text = GetComponent<engine::Text>();
    if (!text) return;
    text_ = text;
    // The size found at the first fit becomes the ceiling, unless the maker set one. It is stored
    // because fontSize itself shrinks afterwards.
    if (maxSize <= 0) maxSize = text->fontSize;
  }
  engine::RectTransform* rt = text->rectTransform();
  if (!rt) return;
  const engine::Rect r = rt->rect();
  // Only a new text or a new box can change the fit.
  if (text->text() == fitted_ && r.width == width_ && r.height == height_) return;
  // The first frame with a laid-out box gets here even for an empty text, because width_ and
  // height_ start at -1.
  Fit();
}

void FitText::Fit() {
  engine::Text* text = text_ ? text_.get() : GetComponent<engine::Text>();
  if (!text) return;
  text_ = text;
  if (maxSize <= 0) maxSize = text->fontSize;
  engine::RectTransform* rt = text->rectTransform();
  if (!rt) return;
  const engine::Rect r = rt->rect();
  // Starts again from maxSize each time, so a shorter text or a taller box gets larger type back.
  // With maxSize 24 and a text that first fits at 18, the loop takes six steps down; minSize ends
  // it whatever the height.
  text->fontSize = maxSize;
  while (text->fontSize > minSize && text->preferredHeight() > r.height) --text->fontSize;
  // Remembers what was fitted, so LateUpdate can skip the measuring loop. A change of maxSize or
  // minSize alone is not noticed there and needs a call to Fit.
  fitted_ = text->text();
  width_ = r.width;
  height_ = r.height;
}

// Null passes straight through, so a builder's result can be wrapped directly.
engine::Text* Fitted(engine::Text* text, int minSize) {
  if (!text) return text;
  auto* fit = text->sceneObject()->AddComponent<FitText>();
  fit->minSize = minSize;
  return text;
}

void DisabledLook::LateUpdate() {
  engine::Button* b = button.get();
  engine::Text* t = label.get();
  if (!b || !t) return;
  // Compared with the label itself: a styled button sets its label's colour too, to the same.
  const float alpha = b->IsInteractable() ? 1.0f : DisabledAlpha;
  engine::Color c = t->color();
  // Skips the write when the label already has the wanted alpha. Otherwise only alpha is replaced,
  // so a colour set elsewhere keeps its red, green and blue.
  if (c.a == alpha) return;
  c.a = alpha;
  t->set_color(c);
}

}  // namespace app::Widgets
