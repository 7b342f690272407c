/*
 * Reads, deletes and updates the language rows of the catalogue with bound queries. Most methods
 * are a single statement; SetLastLanguage needs two and joins them in a transaction, and
 * UpdateLocalValues takes its values from the disk.
 */
#include "content/db/ExperienceLanguageTable.h"

#include "content/storage/StorageHelper.h"

namespace content {

std::vector<ExperienceLanguage> ExperienceLanguageTable::GetAllLanguages(bool onlyLocal) {
  SelectQuery q(TableName());
  if (onlyLocal) q.AddCondition("IsLocal", true);
  return Select(q.OrderBy(Query::Order::Cres, "rowid"));
}

std::vector<ExperienceLanguage> ExperienceLanguageTable::GetByExperienceId(const std::string& experienceId) {
  return Select(SelectQuery(TableName()).AddCondition("ExperienceId", experienceId).OrderBy(Query::Order::Cres, "rowid"));
}

void ExperienceLanguageTable::DeleteByExperienceId(const std::string& experienceId) {
  Run(DeleteQuery(TableName()).AddCondition("ExperienceId", experienceId));
}

void ExperienceLanguageTable::Delete(const ExperienceLanguage& expLang) {
  // Both key columns are given, so at most one row goes and the experience's other languages stay.
  Run(DeleteQuery(TableName()).AddCondition("ExperienceId", expLang.ExperienceId).AddCondition("Lang", expLang.NormalizedLang()));
}

void ExperienceLanguageTable::SetLastLanguage(const std::string& experienceId, const std::string& lang) {
  auto conn = DbManager.Connection();
  // Clears the flag on all rows of the experience, then sets it on one. The transaction keeps
  // others from seeing the state in between, and a failure from leaving it.
  conn->RunInTransaction([&] {
    conn->Execute(UpdateQuery(TableName()).AddValue("IsLastLaunched", false).AddCondition("ExperienceId", experienceId));
    conn->Execute(UpdateQuery(TableName())
                      .AddValue("IsLastLaunched", true)
                      .AddCondition("ExperienceId", experienceId)
                      .AddCondition("Lang", lang));
  });
}

// A partial download keeps its size but is not local: 5000 bytes with the download incomplete
// gives LocalSize 5000 and IsLocal false.
void ExperienceLanguageTable::UpdateLocalValues(const std::string& experienceId, const std::string& lang) {
  std::int64_t size = StorageHelper::GetExperienceFileSizeOnDisk(experienceId, lang);
  Run(UpdateQuery(TableName())
          .AddValue("LocalSize", size)
          .AddValue("IsLocal", size != 0 && !StorageHelper::IsDownloadIncomplete(experienceId, lang))
          .AddCondition("ExperienceId", experienceId)
          .AddCondition("Lang", lang));
}

}  // namespace content
