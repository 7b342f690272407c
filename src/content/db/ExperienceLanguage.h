#pragma once
// One catalogue row per experience and language (table "ExperienceLanguage", key
// (ExperienceId, Lang)); Lang is "" for an experience without language.
#include <cstdint>
#include <string>

#include "content/db/ExperienceMetadata.h"
#include "content/db/SqlMapping.h"

namespace content {

struct ExperienceLanguage : SQLiteExperienceDbElement {
  std::string Lang;
  bool IsDefault = false;
  bool IsLastLaunched = false;
  bool IsLocal = false;
  std::int64_t LocalSize = 0;

  // The language with none counted as "" (a stored language is never absent).
  const std::string& NormalizedLang() const { return Lang; }

  static ExperienceLanguage GetNewLanguage(const std::string& experienceId, const std::string& lang, bool isDefault);
  static const TableMapping<ExperienceLanguage>& Mapping();
  bool operator==(const ExperienceLanguage&) const = default;
};

}  // namespace content
