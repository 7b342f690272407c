/*
 * Builds an information panel from code and fills it with a tag's title, text and picture. Create
 * has to come first, since it makes the canvas and stores the handles the other methods work on.
 * GenerateContent then sets the content and lays the author's style over the template look,
 * SetSizePos gives the panel its size, and AddTransparency thins its images. The bands are
 * anchored by fractions, so they follow whatever size is set later.
 */
#include "player/tags/CanvasTag.h"

#include <filesystem>

#include "content/storage/ObfuscationHelper.h"
#include "devices/ColorHelper.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Rect.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "model/FontHelper.h"
#include "model/TagStyle.h"

namespace player {

namespace {

// y counts from the bottom: in the text-only format the title spans 0.72 to 0.98 and so lies above
// the text, which ends at 0.70.
struct Area {
  float x0, y0, x1, y1;  // anchors, 0..1 of the panel
};
// One row of the table below, which is indexed by the format number, so the order of its rows must
// not change.
struct Layout {
  Area title, text, picture;
};
// Per format: text only, picture on top, left, right, at the bottom.
const Layout kLayouts[] = {
    {{0, 0.72f, 1, 0.98f}, {0, 0.04f, 1, 0.70f}, {0, 0, 0, 0}},
    {{0, 0.34f, 1, 0.50f}, {0, 0.04f, 1, 0.34f}, {0.03f, 0.52f, 0.97f, 0.97f}},
    {{0.5f, 0.72f, 1, 0.98f}, {0.5f, 0.04f, 1, 0.70f}, {0.03f, 0.05f, 0.49f, 0.95f}},
    {{0, 0.72f, 0.5f, 0.98f}, {0, 0.04f, 0.5f, 0.70f}, {0.51f, 0.05f, 0.97f, 0.95f}},
    {{0, 0.82f, 1, 0.98f}, {0, 0.50f, 1, 0.82f}, {0.03f, 0.03f, 0.97f, 0.48f}},
};

// The anchors already span the area, so sizeDelta only corrects the width: an area 500 units wide
// with the default margin of 24 gives a band of 476.
engine::RectTransform* Band(engine::Transform* parent, const std::string& name, const Area& a, float margin = 24) {
  auto* rt = engine::SceneObject::Create(name, parent)->AddComponent<engine::RectTransform>();
  rt->set_anchorMin({a.x0, a.y0});
  rt->set_anchorMax({a.x1, a.y1});
  rt->set_sizeDelta({-margin, 0});  // a margin on each side
  rt->set_anchoredPosition({0, 0});
  return rt;
}

// Authors write a break as a slash and an n. In "a/nb" the pair at index 1 becomes one newline and
// the search goes on at index 2, just past it.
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
  // A format outside 0 to 4 falls back to the text-only layout, and the matching test further down
  // gives it no picture.
  const Layout& layout = kLayouts[format >= 0 && format < 5 ? format : 0];
  auto make = [&](const std::string& name, const Area& area, int size, engine::TextAnchor align) {
    auto* band = Band(&rt->transform(), name, area);
    auto* t = band->sceneObject()->AddComponent<engine::Text>();
    t->fontSize = size;
    t->alignment = align;
    t->set_color(engine::Color::white());
    t->SetFontFamily("OpenSansSemiBold");
    return t;
  };
  tag->title = make("Title", layout.title, TemplateTitleSize, engine::TextAnchor::MiddleCenter);
  tag->text = make("Text", layout.text, TemplateTextSize, engine::TextAnchor::UpperCenter);
  // Without a picture the handle stays empty, which makes GenerateContent skip loading.
  if (format >= 1 && format <= 4) {
    auto* image = Band(&rt->transform(), "Picture", layout.picture, 0)->sceneObject()->AddComponent<engine::Image>();
    image->preserveAspect = true;
    image->set_color({0.55f, 0.58f, 0.62f, 1});  // the placeholder until a picture comes
    tag->picture = image;
  }
  return tag;
}

// A missing title or text clears its label, and a null style keeps the template look. The picture
// is handled first and its failure does not stop the texts from being set.
void CanvasTag::GenerateContent(const std::optional<std::string>& titleContent,
                                const std::optional<std::string>& textContent, const std::string& mediaId,
                                const model::PanelStyle* style, const std::map<std::string, std::string>* localPaths) {
  if (picture && !mediaId.empty() && localPaths) {
    auto it = localPaths->find(mediaId);
    std::error_code ec;
    // This test is outside the try block; the error_code overload turns a file system error into
    // false instead of an exception.
    if (it != localPaths->end() && std::filesystem::exists(it->second, ec)) {
      try {
        // The 2 by 2 size is only a start; the sprite takes its dimensions from the texture after
        // the image has loaded.
        auto texture = std::make_shared<engine::Texture2D>(2, 2, true);
        if (texture->TryLoadImage(content::ObfuscationHelper::ReadAllBytesFromFile(it->second))) {
          picture->set_sprite(engine::Sprite::Create(
              texture, engine::Rect(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())), {0, 0}));
          // White removes the placeholder's grey, which would otherwise tint the picture.
          picture->set_color(engine::Color::white());
        }
      } catch (const std::exception&) {
        // An unreadable picture keeps the placeholder.
      }
    }
  }
  if (title) title->set_text(titleContent.value_or(""));
  if (text) text->set_text(textContent ? WithLineBreaks(*textContent) : "");
  if (!style) return;
  // Each part of a style is optional and applied on its own; a colour that is absent leaves the
  // label's current one.
  auto apply = [](engine::Text* t, const std::optional<model::TextStyle>& s, int templateSize) {
    if (!t || !s) return;
    if (s->TextColor) t->set_color(ColorHelper::HexToColor(s->TextColor, t->color()));
    // A FontSize of 5 keeps the template size and 10 doubles it. Working from the template size,
    // not the label's current one, keeps repeated calls from adding up.
    if (s->Font && s->Font->FontSize > 0) t->fontSize = templateSize * s->Font->FontSize / 5;
    if (s->Font) t->SetFontFamily(model::FontHelper::FamilyName(s->Font->FontFamily));
  };
  apply(title.get(), style->Title, TemplateTitleSize);
  apply(text.get(), style->Text, TemplateTextSize);
  if (background && style->BackgroundColor && !style->BackgroundColor->empty())
    background->set_color(ColorHelper::HexToColor(style->BackgroundColor, background->color()));
}

// The canvas is laid out baseSize times larger and scaled down by the same factor, so a width of 2
// still measures 2 in the parent while font sizes and margins count in the finer canvas units.
void CanvasTag::SetSizePos(float width, float height) {
  if (!canvas) return;
  canvas->set_anchoredPosition({0, 0});
  canvas->set_sizeDelta({width * baseSize, height * baseSize});
  canvas->set_localScale({1 / baseSize, 1 / baseSize, 1 / baseSize});
}

// Covers the panel's images, inactive ones included, but not its texts or images tagged "Border".
// The alpha is set, not multiplied, so a second call changes nothing.
void CanvasTag::AddTransparency() {
  if (!canvas) return;
  for (auto* img : canvas->sceneObject()->GetComponentsInChildren<engine::Image>(true)) {
    if (img->sceneObject()->CompareTag("Border")) continue;
    auto c = img->color();
    img->set_color({c.r, c.g, c.b, 0.7f});
  }
}

}  // namespace player
