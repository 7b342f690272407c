/*
 * Answers questions about one experience's languages by scanning its list in order, and builds
 * such a record from a model experience. The getters return copies, so changing a result leaves
 * the record as it was.
 */
#include "content/db/ExperienceMetadataLanguages.h"

#include "model/Experience.h"

namespace content {

std::optional<ExperienceLanguage> ExperienceMetadataLanguages::GetDefaultLanguage() const {
  for (const auto& l : Languages)
    if (l.IsDefault) return l;
  if (!Languages.empty()) return Languages.front();
  return std::nullopt;
}

std::vector<ExperienceLanguage> ExperienceMetadataLanguages::GetLocalLanguages() const {
  std::vector<ExperienceLanguage> out;
  for (const auto& l : Languages)
    if (l.IsLocal) out.push_back(l);
  return out;
}

std::optional<ExperienceLanguage> ExperienceMetadataLanguages::GetLastLaunchedLanguage() const {
  for (const auto& l : Languages)
    if (l.IsLastLaunched) return l;
  return std::nullopt;
}

// Adds up every language row, whether or not IsLocal is set; an empty list gives 0.
std::int64_t ExperienceMetadataLanguages::GetTotalLocalSize() const {
  std::int64_t total = 0;
  for (const auto& l : Languages) total += l.LocalSize;
  return total;
}

ExperienceMetadataLanguages ExperienceMetadataLanguages::FromExperience(const model::Experience& experience) {
  ExperienceMetadataLanguages r;
  r.Metadata = ExperienceMetadata::FromExperience(experience);
  const std::string& id = r.Metadata.ExperienceId;
  // Added even when the model names no default, as an empty language, so the list always has a
  // first row. Coming first also matters for duplicates: UpdateLocalTables keeps the earlier copy
  // and with it the default flag.
  r.Languages.push_back(ExperienceLanguage::GetNewLanguage(id, experience.DefaultLanguage.value_or(""), true));
  if (experience.OtherLanguages)
    for (const auto& lang : *experience.OtherLanguages) r.Languages.push_back(ExperienceLanguage::GetNewLanguage(id, lang, false));
  return r;
}

}  // namespace content
