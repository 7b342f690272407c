#pragma once
// One experience of the catalogue with its language rows (a record, not a table).
#include <cstdint>
#include <optional>
#include <vector>

#include "content/db/ExperienceLanguage.h"
#include "content/db/ExperienceMetadata.h"

namespace model {
class Experience;
}

namespace content {

struct ExperienceMetadataLanguages {
  ExperienceMetadata Metadata;
  std::vector<ExperienceLanguage> Languages;

  // The first default language, else the first language, else none.
  std::optional<ExperienceLanguage> GetDefaultLanguage() const;
  std::vector<ExperienceLanguage> GetLocalLanguages() const;
  std::optional<ExperienceLanguage> GetLastLaunchedLanguage() const;
  std::int64_t GetTotalLocalSize() const;

  // The default language first, then the other languages in order; none local yet.
  static ExperienceMetadataLanguages FromExperience(const model::Experience& experience);
};

}  // namespace content
