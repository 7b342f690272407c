/*
 * Rewrites stored experience documents from flat style members to structured styles. Each document
 * is read twice, once into the model and once as raw JSON, from which the old members are picked.
 * The builders turn those members into caption, bubble and panel styles, which are set on the
 * experience and on its topics before the document is written back. A document without old members
 * is skipped, and an error ends the whole run and passes to the caller.
 */
#include "content/migration/StyleMigration.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "content/db/Databases.h"
#include "content/db/ExperienceMetadataTable.h"
#include "content/storage/AtomicFile.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Async.h"
#include "engine/json/EnumNames.h"
#include "model/DocumentJson.h"
#include "model/ExperienceEssentials.h"
#include "model/Topic.h"
#include "model/TopicWorld.h"

namespace content {

namespace fs = std::filesystem;

// Malformed JSON throws, whereas a missing or mistyped member merely stays absent.
std::optional<OldExperienceStyleProps> OldExperienceStyleProps::FromDocumentText(const std::string& text) {
  const auto doc = nlohmann::json::parse(text);
  if (!doc.is_object()) return std::nullopt;
  auto it = doc.find("experience");
  if (it == doc.end() || !it->is_object()) return std::nullopt;
  const auto& e = *it;
  OldExperienceStyleProps old;
  auto text_ = [&](const char* name, std::optional<std::string>& out) {
    auto m = e.find(name);
    if (m != e.end() && m->is_string()) out = m->get<std::string>();
  };
  // Only whole numbers are taken: 14 is kept, while 14.5 or "14" leaves the size absent.
  if (auto m = e.find("FontSize"); m != e.end() && m->is_number_integer()) old.FontSize = m->get<std::int32_t>();
  if (auto m = e.find("Font"); m != e.end() && m->is_string())
    old.Font = engine::json::EnumFromName<model::FontsEnum>(m->get<std::string>());
  if (auto m = e.find("IconSet"); m != e.end() && m->is_string())
    old.IconSet = engine::json::EnumFromName<model::IconSetsEnum>(m->get<std::string>());
  text_("PanelColor", old.PanelColor);
  text_("TextColor", old.TextColor);
  text_("TitleColor", old.TitleColor);
  text_("TagColorInner", old.TagColorInner);
  text_("TagColorOuter", old.TagColorOuter);
  text_("CursorColor", old.CursorColor);
  // A document written after the styles came has none of these: there is nothing to migrate.
  const bool any = old.FontSize || old.Font || old.IconSet || old.PanelColor || old.TextColor || old.TitleColor ||
                   old.TagColorInner || old.TagColorOuter || old.CursorColor;
  // Presence counts, not value: a document whose only old member is a FontSize of 0 is still
  // migrated. An enum name that matched nothing does not count.
  if (!any) return std::nullopt;
  return old;
}

namespace StyleMigration {

namespace {
// Fills the gaps, so a document with only a FontSize of 18 gets ShareTechRegular at 18, and one
// with only a font gets size 0.
model::FontStyle FontOf(const OldExperienceStyleProps& old) {
  model::FontStyle font;
  font.FontFamily = old.Font.value_or(model::FontsEnum::ShareTechRegular);
  font.FontSize = old.FontSize.value_or(0);
  return font;
}
}  // namespace

// The tag's inner colour becomes the caption's text and the outer one its background. Colours have
// no fallback here; an absent one stays absent.
model::CaptionStyle GetCaptionStyleFromOldProps(const OldExperienceStyleProps& old) {
  model::CaptionStyle caption;
  caption.TextColor = old.TagColorInner;
  caption.BackgroundColor = old.TagColorOuter;
  caption.Font = FontOf(old);
  return caption;
}

// The same two tag colours as in the caption also go to the icon, so both keep matching.
model::BubbleStyle GetBubbleStyleFromOldProps(const OldExperienceStyleProps& old) {
  model::IconStyle icon;
  icon.IconSet = old.IconSet.value_or(model::IconSetsEnum::Morvel);
  icon.IconInnerColor = old.TagColorInner;
  icon.IconOuterColor = old.TagColorOuter;
  model::BubbleStyle bubble;
  bubble.Icon = icon;
  return bubble;
}

// Text and title get the same font and differ only in colour, as the old form had a single font
// for everything.
model::PanelStyle GetPanelStyleFromOldProps(const OldExperienceStyleProps& old) {
  model::PanelStyle panel;
  panel.BackgroundColor = old.PanelColor;
  model::TextStyle text;
  text.TextColor = old.TextColor;
  text.Font = FontOf(old);
  model::TextStyle title;
  title.TextColor = old.TitleColor;
  title.Font = FontOf(old);
  panel.Text = text;
  panel.Title = title;
  return panel;
}

// Changes the document in memory only; the caller has to write it. Styles already present on the
// experience and on its topics are replaced.
void MigrateExperienceEssentialsToStyle(model::ExperienceEssentials& experienceEssentials,
                                        const OldExperienceStyleProps& old) {
  auto& experience = experienceEssentials.Experience;
  if (!experience) return;
  model::ExperienceStyle style;
  style.Bubble = GetBubbleStyleFromOldProps(old);
  model::CursorStyle cursor;
  cursor.Color = old.CursorColor;
  style.Cursor = cursor;
  experience->Style = style;
  // An experience without worlds has its own style by now, so it is still migrated.
  if (!experience->Worlds) return;
  using Type = model::Topic::TopicTypeEnum;
  for (const auto& world : *experience->Worlds) {
    // Null worlds and topics are passed over and keep their place in the lists.
    if (!world || !world->Topics) continue;
    for (const auto& topic : *world->Topics) {
      if (!topic) continue;
      // A fresh object for each topic, so a later change to one topic's style does not reach the
      // others.
      std::shared_ptr<model::TagStyle> tagStyle;
      // Only these three types get the derived style with a panel; the rest get the plain one, and
      // PanelColor, TextColor and TitleColor have no effect on them.
      if (topic->Type == Type::Info || topic->Type == Type::QCM || topic->Type == Type::Special) {
        auto panelStyle = std::make_shared<model::PanelTagStyle>();
        panelStyle->Panel = GetPanelStyleFromOldProps(old);
        tagStyle = panelStyle;
      } else {
        tagStyle = std::make_shared<model::TagStyle>();
      }
      // Caption and bubble belong to the base style, so both branches share these lines.
      tagStyle->Caption = GetCaptionStyleFromOldProps(old);
      tagStyle->Bubble = GetBubbleStyleFromOldProps(old);
      topic->Style = tagStyle;
    }
  }
}

// The strings are taken by value so that the coroutine owns them across its suspension.
engine::Task<std::optional<OldExperienceStyleProps>> GetOldExperiencePropsAsync(std::string experienceId,
                                                                                 std::string language) {
  const fs::path path = StorageHelper::GetExperienceDataFileName(experienceId, language);
  std::error_code ec;
  if (!fs::exists(path, ec)) co_return std::nullopt;
  auto read = engine::RunOnIoPool([path] { return AtomicFile::ReadAllText(path); });
  std::string text = co_await read;
  co_return OldExperienceStyleProps::FromDocumentText(text);
}

engine::Task<void> MigrateToStyleAsync() {
  auto& db = Databases::Get();
  for (const auto& metadata : db.ExperienceMetadataTable().GetAllMetadata()) {
    for (const auto& language : db.ExperienceLanguageTable().GetByExperienceId(metadata.ExperienceId)) {
      // The same normalised language is used for both reads and for the write, so the old members
      // and the model come from one document.
      const std::string lang = language.NormalizedLang();
      auto readDocument = StorageHelper::ReadExperienceDataAsync(metadata.ExperienceId, lang, true);
      std::shared_ptr<model::ExperienceEssentials> document = co_await readDocument;
      auto readOld = GetOldExperiencePropsAsync(metadata.ExperienceId, lang);
      std::optional<OldExperienceStyleProps> old = co_await readOld;
      // This also makes a repeated run cheap: a document rewritten without the old members yields
      // none and is not written again.
      if (!document || !old) continue;
      MigrateExperienceEssentialsToStyle(*document, *old);
      auto write = StorageHelper::WriteExperienceDataAsync(metadata.ExperienceId, lang, document);
      // Each write ends before the next document is read, so a failure leaves the earlier
      // documents migrated and at most one in progress.
      co_await write;
    }
  }
}

}  // namespace StyleMigration

}  // namespace content
