/*
 * Builds a small world-space label and, once its fields are filled, applies them to the elements.
 * Create makes the canvas, the disabled background and the text, and keeps handles to the last
 * two. Start then copies colours, size, font and alignment from the fields, so a field changed
 * after Start has no effect by itself. ChangeText writes to the text element directly and leaves
 * the text field as it was.
 */
#include "player/tags/CaptionScript.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace player {

CaptionScript* CaptionScript::Create(engine::SceneObject* parent, const std::string& name) {
  auto* obj = engine::SceneObject::Create(name, parent ? &parent->transform() : nullptr);
  auto* caption = obj->AddComponent<CaptionScript>();
  auto* rt = engine::SceneObject::Create("Canvas", &obj->transform())->AddComponent<engine::RectTransform>();
  rt->sceneObject()->AddComponent<engine::Canvas>();
  rt->set_sizeDelta({400, 80});
  // 400 x 80 canvas units at 0.0025 give a label of 1 x 0.2 scene units.
  rt->set_localScale({0.0025f, 0.0025f, 0.0025f});
  auto* bg = rt->sceneObject()->AddComponent<engine::Image>();
  bg->set_enabled(false);
  caption->textBackground = bg;
  auto* label = engine::SceneObject::Create("Text", &rt->transform())->AddComponent<engine::RectTransform>();
  // Anchors on opposite corners with a zero size delta make the text fill the canvas.
  label->set_anchorMin({0, 0});
  label->set_anchorMax({1, 1});
  label->set_sizeDelta({0, 0});
  auto* t = label->sceneObject()->AddComponent<engine::Text>();
  t->fontSize = TemplateFontSize;
  // Captions of several lines ("/n" in the document) show every line, beyond the box if need be.
  t->verticalOverflow = engine::VerticalWrapMode::Overflow;
  t->SetFontFamily("OpenSansSemiBold");
  caption->textObject = t;
  return caption;
}

void CaptionScript::Start() {
  if (auto* bg = textBackground.get()) {
    if (hasBackground) bg->set_enabled(true);
    bg->set_color(backgroundColor);
  }
  ChangeText(text);
  auto* t = textObject.get();
  if (!t) return;
  t->set_color(textColor);
  // Multiplied before the integer division to keep precision: size 6 gives 240 / 5 = 48, where 6 /
  // 5 first would give 40.
  t->fontSize = TemplateFontSize * size / 5;
  if (font) t->SetFontFamily(*font);
  switch (textAlignment) {
    case model::Topic::TextAlignEnum::Right: t->alignment = engine::TextAnchor::MiddleRight; break;
    case model::Topic::TextAlignEnum::Left: t->alignment = engine::TextAnchor::MiddleLeft; break;
    default: t->alignment = engine::TextAnchor::MiddleCenter; break;
  }
}

void CaptionScript::ChangeText(const std::optional<std::string>& newText) {
  if (auto* t = textObject.get()) t->set_text(newText ? " " + *newText + " " : "");
}

}  // namespace player
