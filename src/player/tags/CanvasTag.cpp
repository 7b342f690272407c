#include "player/tags/CanvasTag.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "model/TagStyle.h"
#include "player/ColorHelper.h"

namespace player {

namespace {

engine::RectTransform* Band(engine::Transform* parent, const std::string& name, float anchorMinY, float anchorMaxY) {
  auto* rt = engine::SceneObject::Create(name, parent)->AddComponent<engine::RectTransform>();
  rt->set_anchorMin({0, anchorMinY});
  rt->set_anchorMax({1, anchorMaxY});
  rt->set_sizeDelta({-24, 0});  // a margin on each side
  rt->set_anchoredPosition({0, 0});
  return rt;
}

std::string WithLineBreaks(std::string s) {
  for (size_t at = s.find("/n"); at != std::string::npos; at = s.find("/n", at + 1)) s.replace(at, 2, "\n");
  return s;
}

}  // namespace

CanvasTag* CanvasTag::Create(engine::SceneObject* parent, int format) {
  auto* obj = engine::SceneObject::Create("InfoFormat" + std::to_string(format), &parent->transform());
  auto* tag = obj->AddComponent<CanvasTag>();
  auto* rt = engine::SceneObject::Create("Canvas", &obj->transform())->AddComponent<engine::RectTransform>();
  rt->sceneObject()->AddComponent<engine::Canvas>();
  tag->canvas = rt;
  auto* bg = rt->sceneObject()->AddComponent<engine::Image>();
  bg->set_color({0.12f, 0.13f, 0.16f, 1});
  tag->background = bg;
  auto make = [&](const std::string& name, float y0, float y1, int size, engine::TextAnchor align) {
    auto* band = Band(&rt->transform(), name, y0, y1);
    auto* t = band->sceneObject()->AddComponent<engine::Text>();
    t->fontSize = size;
    t->alignment = align;
    t->set_color(engine::Color::white());
    t->SetFontFamily("OpenSansSemiBold");
    return t;
  };
  tag->title = make("Title", 0.72f, 0.98f, TemplateTitleSize, engine::TextAnchor::MiddleCenter);
  tag->text = make("Text", 0.04f, 0.70f, TemplateTextSize, engine::TextAnchor::UpperCenter);
  return tag;
}

void CanvasTag::GenerateContent(const std::optional<std::string>& titleContent,
                                const std::optional<std::string>& textContent, const model::PanelStyle* style) {
  if (title) title->set_text(titleContent.value_or(""));
  if (text) text->set_text(textContent ? WithLineBreaks(*textContent) : "");
  if (!style) return;
  auto apply = [](engine::Text* t, const std::optional<model::TextStyle>& s, int templateSize) {
    if (!t || !s) return;
    if (s->TextColor) t->set_color(ColorHelper::HexToColor(s->TextColor, t->color()));
    if (s->Font && s->Font->FontSize > 0) t->fontSize = templateSize * s->Font->FontSize / 5;
  };
  apply(title.get(), style->Title, TemplateTitleSize);
  apply(text.get(), style->Text, TemplateTextSize);
  if (background && style->BackgroundColor && !style->BackgroundColor->empty())
    background->set_color(ColorHelper::HexToColor(style->BackgroundColor, background->color()));
}

void CanvasTag::SetSizePos(float width, float height) {
  if (!canvas) return;
  canvas->set_anchoredPosition({0, 0});
  canvas->set_sizeDelta({width * baseSize, height * baseSize});
  canvas->set_localScale({1 / baseSize, 1 / baseSize, 1 / baseSize});
}

void CanvasTag::AddTransparency() {
  if (!canvas) return;
  for (auto* img : canvas->sceneObject()->GetComponentsInChildren<engine::Image>(true)) {
    if (img->sceneObject()->CompareTag("Border")) continue;
    auto c = img->color();
    img->set_color({c.r, c.g, c.b, 0.7f});
  }
}

}  // namespace player
