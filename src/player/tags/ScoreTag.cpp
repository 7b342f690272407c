/*
 * Builds a score panel and keeps its counter texts in step with the running experience. Build
 * creates more slots than one or two counters need, some on top of each other; Prepare destroys
 * the surplus, applies the style and turns each "m/n" template into numbers. After that
 * UpdateValues rewrites the digits from the experience's counts, at the start and whenever the
 * watched topic activates. The order matters, because the digit patterns find nothing in a text
 * that Init has not filled.
 */
#include "player/tags/ScoreTag.h"

#include <regex>

#include "devices/ColorHelper.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "model/FontHelper.h"
#include "model/TagStyle.h"
#include "player/ExperienceScript.h"
#include "player/tags/TopicScript.h"

namespace player {

namespace {

// The search goes on after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, as it would match at every position and
// the loop would not end.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// Clearing the handle lets the later null tests in Prepare and UpdateValues skip the slot at once.
void DestroySlot(engine::Handle<ScoreTagContent>& slot) {
  if (slot) engine::Destroy(slot->sceneObject());
  slot = nullptr;
}

// A counter slot: a label and its "m/n" text, at x of the panel (0..1).
ScoreTagContent* Slot(engine::Transform* canvas, const std::string& name, const std::string& label, float x0, float x1) {
  // The slot spans x0 to x1 of the panel's width and its lower 60 percent; the title starts above
  // it at 0.62. A zero size delta makes the rectangle match its anchors exactly.
  auto* rt = engine::SceneObject::Create(name, canvas)->AddComponent<engine::RectTransform>();
  rt->set_anchorMin({x0, 0});
  rt->set_anchorMax({x1, 0.6f});
  rt->set_sizeDelta({0, 0});
  auto* slot = rt->sceneObject()->AddComponent<ScoreTagContent>();
  auto make = [&](const std::string& n, const std::string& text, float y0, float y1, int size) {
    auto* band = engine::SceneObject::Create(n, &rt->transform())->AddComponent<engine::RectTransform>();
    band->set_anchorMin({0, y0});
    band->set_anchorMax({1, y1});
    band->set_sizeDelta({0, 0});
    auto* t = band->sceneObject()->AddComponent<engine::Text>();
    t->set_text(text);
    t->fontSize = size;
    t->alignment = engine::TextAnchor::MiddleCenter;
    return t;
  };
  make("Label", label, 0.55f, 1.0f, 20);
  slot->score = make("Score", "m/n", 0.0f, 0.55f, 30);
  return slot;
}

}  // namespace

// For a total of 12, "m/n" becomes "m/12" and then "0/12". Once the letters are gone another call
// no longer changes the numbers, so later totals have to come through UpdateTotal.
void ScoreTagContent::Init(int total, const engine::Color& textColor, const std::string& fontFamily) {
  if (score) score->set_text(ReplaceAll(ReplaceAll(score->text(), "n", std::to_string(total)), "m", "0"));
  for (auto* t : sceneObject()->GetComponentsInChildren<engine::Text>(true)) {
    t->set_color(textColor);
    if (!fontFamily.empty()) t->SetFontFamily(fontFamily);
  }
}

// With the value 3, "0/12" becomes "3/12". The slash in the pattern keeps the total untouched, and
// it is written back because the match consumed it.
void ScoreTagContent::UpdateValue(int value) {
  static const std::regex counted("[0-9]+/");
  if (score) score->set_text(std::regex_replace(score->text(), counted, std::to_string(value) + "/"));
}

void ScoreTagContent::UpdateTotal(int total) {
  static const std::regex counted("/[0-9]+");
  if (score) score->set_text(std::regex_replace(score->text(), counted, "/" + std::to_string(total)));
}

// Any count other than 1 or 2 gets the three-column layout, in which no slots overlap and Prepare
// removes none.
ScoreTag* ScoreTag::Build(engine::SceneObject* root, int counters) {
  auto* tag = root->AddComponent<ScoreTag>();
  tag->ScoreAmount = counters;
  auto* rt = engine::SceneObject::Create("Canvas", &root->transform())->AddComponent<engine::RectTransform>();
  rt->sceneObject()->AddComponent<engine::Canvas>();
  rt->set_sizeDelta({TemplateWidth, TemplateHeight});
  tag->canvas = rt;
  auto* bg = rt->sceneObject()->AddComponent<engine::Image>();
  bg->set_color({0.12f, 0.13f, 0.16f, 1});
  tag->background = bg;
  auto* titleRt = engine::SceneObject::Create("Title", &rt->transform())->AddComponent<engine::RectTransform>();
  titleRt->set_anchorMin({0, 0.62f});
  titleRt->set_anchorMax({1, 1});
  titleRt->set_sizeDelta({0, 0});
  auto* title = titleRt->sceneObject()->AddComponent<engine::Text>();
  title->set_text("Score");
  title->fontSize = 26;
  title->alignment = engine::TextAnchor::MiddleCenter;
  tag->title = title;
  engine::Transform* c = &rt->transform();
  // All three slots fill the same full width here; Prepare keeps those whose attribute is set.
  if (counters == 1) {
    tag->WonStar = Slot(c, "WonStar", "Stars", 0, 1);
    tag->DiscoveredScene1 = Slot(c, "DiscoveredScene1", "Worlds", 0, 1);
    tag->ActivatedTag = Slot(c, "ActivatedTag", "Tags", 0, 1);
  } else if (counters == 2) {
    tag->WonStar = Slot(c, "WonStar", "Stars", 0, 0.5f);
    tag->DiscoveredScene1 = Slot(c, "DiscoveredScene1", "Worlds", 0, 0.5f);
    tag->DiscoveredScene2 = Slot(c, "DiscoveredScene2", "Worlds", 0.5f, 1);
    tag->ActivatedTag = Slot(c, "ActivatedTag", "Tags", 0.5f, 1);
  } else {
    tag->WonStar = Slot(c, "WonStar", "Stars", 0, 1 / 3.0f);
    tag->DiscoveredScene1 = Slot(c, "DiscoveredScene1", "Worlds", 1 / 3.0f, 2 / 3.0f);
    tag->ActivatedTag = Slot(c, "ActivatedTag", "Tags", 2 / 3.0f, 1);
  }
  return tag;
}

void ScoreTag::Prepare(const model::Topic::SpecialAttributes& a, const model::PanelTagStyle& style) {
  // The slots the template holds beyond the asked counters go.
  if (ScoreAmount == 1) {
    if (!a.ShowStars) DestroySlot(WonStar);
    if (!a.ShowScenes) DestroySlot(DiscoveredScene1);
    if (!a.ShowTags) DestroySlot(ActivatedTag);
    DestroySlot(DiscoveredScene2);
  } else if (ScoreAmount == 2) {
    // Stars with worlds keep WonStar and DiscoveredScene2, stars with tags keep WonStar and
    // ActivatedTag. Any other combination is treated as worlds with tags and keeps
    // DiscoveredScene1 and ActivatedTag.
    if (a.ShowStars && a.ShowScenes) {
      DestroySlot(DiscoveredScene1);
      DestroySlot(ActivatedTag);
    } else if (a.ShowStars && a.ShowTags) {
      DestroySlot(DiscoveredScene1);
      DestroySlot(DiscoveredScene2);
    } else {
      DestroySlot(WonStar);
      DestroySlot(DiscoveredScene2);
    }
  }
  const auto* panel = style.Panel ? &*style.Panel : nullptr;
  const auto* textStyle = panel && panel->Text ? &*panel->Text : nullptr;
  // A missing or empty text colour falls back to black for the counters, whereas the background
  // and title keep their present colours when the style gives none.
  const std::string hex = textStyle && textStyle->TextColor && !textStyle->TextColor->empty() ? *textStyle->TextColor
                                                                                                : "#000000";
  const engine::Color counterColor = ColorHelper::HexToColor(hex);
  const std::string textFont =
      textStyle && textStyle->Font ? model::FontHelper::FamilyName(textStyle->Font->FontFamily) : std::string();
  if (background && panel && panel->BackgroundColor && !panel->BackgroundColor->empty())
    background->set_color(ColorHelper::HexToColor(panel->BackgroundColor, background->color()));
  if (title && panel && panel->Title) {
    if (panel->Title->TextColor && !panel->Title->TextColor->empty())
      title->set_color(ColorHelper::HexToColor(panel->Title->TextColor, title->color()));
    if (panel->Title->Font) title->SetFontFamily(model::FontHelper::FamilyName(panel->Title->Font->FontFamily));
  }
  ExperienceScript* exp = Experience;
  const int totalStar = exp ? exp->TotalStar : 0, totalScenes = exp ? exp->TotalScenes : 0,
            totalTags = exp ? exp->TotalTags : 0;
  // Init has to come before UpdateValues, which can only replace digits. Without an experience the
  // remaining counters stay at "0/0".
  if (WonStar) WonStar->Init(totalStar, counterColor, textFont);
  if (DiscoveredScene1) DiscoveredScene1->Init(totalScenes, counterColor, textFont);
  if (DiscoveredScene2) DiscoveredScene2->Init(totalScenes, counterColor, textFont);
  if (ActivatedTag) ActivatedTag->Init(totalTags, counterColor, textFont);
  UpdateValues();
}

void ScoreTag::UpdateValues() {
  ExperienceScript* exp = Experience;
  if (!exp) return;
  // Both world slots take the same counts; whichever Prepare destroyed is null here and is
  // skipped.
  const std::pair<ScoreTagContent*, std::pair<int, int>> slots[] = {
      {WonStar.get(), {exp->WonStar, exp->TotalStar}},
      {DiscoveredScene1.get(), {exp->DiscoveredScenes, exp->TotalScenes}},
      {DiscoveredScene2.get(), {exp->DiscoveredScenes, exp->TotalScenes}},
      {ActivatedTag.get(), {exp->ActivatedTags, exp->TotalTags}}};
  for (const auto& [slot, counts] : slots) {
    if (!slot) continue;
    slot->UpdateValue(counts.first);
    slot->UpdateTotal(counts.second);
  }
}

void ScoreTag::AddTransparency() {
  if (!background) return;
  auto c = background->color();
  background->set_color({c.r, c.g, c.b, 0.7f});
}

// Resizes the canvas in its own units, then scales it by the font size. Font size 10 gives a scale
// of 0.0025, so with width and height 1 the 400 by 100 template measures 1 by 0.25. Without a
// canvas the size is zero.
engine::Vector2 ScoreTag::SetSizePos(int fontSize, float width, float height) {
  if (!canvas) return {0, 0};
  canvas->set_anchoredPosition({0, 0});
  canvas->set_localPosition({0, 0, 0});
  const engine::Vector2 size{TemplateWidth * width, TemplateHeight * height};
  canvas->set_sizeDelta(size);
  const float scale = static_cast<float>(fontSize) * 0.0025f / 10.0f;
  canvas->set_localScale({scale, scale, scale});
  return {size.x * scale, size.y * scale};
}

void ScoreTag::Update() {
  // The watch is polled on every update, but the texts are rewritten only when it reports the
  // Activated edge, not for as long as the tag stays active.
  if (watch_.Poll(topic.get()) == TagActivationWatch::Edge::Activated) UpdateValues();
}

}  // namespace player
