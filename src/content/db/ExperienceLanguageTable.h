#pragma once
// The language rows of the catalogue, read in the order they were stored.
#include <string>
#include <vector>

#include "content/db/ASQLiteTable.h"
#include "content/db/ExperienceLanguage.h"

namespace content {

class ExperienceLanguageTable : public ASQLiteTable<ExperienceLanguage> {
 public:
  using ASQLiteTable::ASQLiteTable;

  std::string TableName() const override { return "ExperienceLanguage"; }

  std::vector<ExperienceLanguage> GetAllLanguages(bool onlyLocal);
  std::vector<ExperienceLanguage> GetByExperienceId(const std::string& experienceId);
  void DeleteByExperienceId(const std::string& experienceId);
  void Delete(const ExperienceLanguage& expLang);
  // Marks one language (none: "") as the one launched last; a language without a row leaves
  // the experience with none.
  void SetLastLanguage(const std::string& experienceId, const std::string& lang);
  // Refreshes LocalSize and IsLocal of one row from the disk.
  void UpdateLocalValues(const std::string& experienceId, const std::string& lang);
};

}  // namespace content
