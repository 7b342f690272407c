#pragma once
// Documents stored by earlier versions kept their style members directly in the "experience"
// object; this migration rewrites each stored document with the structured styles.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Task.h"
#include "model/TagStyle.h"

namespace model {
class ExperienceEssentials;
}

namespace content {

// The old style members of an "experience" object (each absent when the document lacks it).
struct OldExperienceStyleProps {
  std::optional<std::int32_t> FontSize;
  std::optional<model::FontsEnum> Font;
  std::optional<std::string> PanelColor;
  std::optional<std::string> TextColor;
  std::optional<std::string> TitleColor;
  std::optional<model::IconSetsEnum> IconSet;
  std::optional<std::string> TagColorInner;
  std::optional<std::string> TagColorOuter;
  std::optional<std::string> CursorColor;

  // The "experience" member of a document's text; none when it has none. Enum members are read
  // from their names (a name that matches nothing leaves the member absent).
  static std::optional<OldExperienceStyleProps> FromDocumentText(const std::string& text);
};

namespace StyleMigration {

// Every language of every catalogue experience, newest change first.
engine::Task<void> MigrateToStyleAsync();
// None when the experience's document does not exist.
engine::Task<std::optional<OldExperienceStyleProps>> GetOldExperiencePropsAsync(std::string experienceId,
                                                                                 std::string language);
void MigrateExperienceEssentialsToStyle(model::ExperienceEssentials& experienceEssentials,
                                        const OldExperienceStyleProps& oldExperienceStyleProps);
model::CaptionStyle GetCaptionStyleFromOldProps(const OldExperienceStyleProps& old);
model::BubbleStyle GetBubbleStyleFromOldProps(const OldExperienceStyleProps& old);
model::PanelStyle GetPanelStyleFromOldProps(const OldExperienceStyleProps& old);

}  // namespace StyleMigration

}  // namespace content
