/*
 * Ties the ExperienceLanguage struct to its table columns and builds new rows in which everything
 * but the key and the default flag keeps its initial value.
 */
#include "content/db/ExperienceLanguage.h"

namespace content {

const TableMapping<ExperienceLanguage>& ExperienceLanguage::Mapping() {
  using L = ExperienceLanguage;
  // Built once, at the first call. ExperienceId and Lang form the key together, so one experience
  // can have several rows.
  static const auto m = MakeTableMapping<L>(
      "ExperienceLanguage", Column("ExperienceId", &SQLiteExperienceDbElement::ExperienceId, PrimaryKey),
      Column("Lang", &L::Lang, PrimaryKey), Column("IsDefault", &L::IsDefault),
      Column("IsLastLaunched", &L::IsLastLaunched), Column("IsLocal", &L::IsLocal), Column("LocalSize", &L::LocalSize));
  return m;
}

ExperienceLanguage ExperienceLanguage::GetNewLanguage(const std::string& experienceId, const std::string& lang,
                                                      bool isDefault) {
  ExperienceLanguage l;
  l.ExperienceId = experienceId;
  l.Lang = lang;
  l.IsDefault = isDefault;
  return l;
}

}  // namespace content
