/*
 * Ties the catalogue row to its SQL table and to the experience model. Mapping pairs each column
 * name with the member it is stored in, and FromExperience copies a model experience into a fresh
 * row.
 */
#include "content/db/ExperienceMetadata.h"

#include "model/Experience.h"

namespace content {

const TableMapping<ExperienceMetadata>& ExperienceMetadata::Mapping() {
  using M = ExperienceMetadata;
  // Built once, on the first call; later calls return the same object, so callers may keep the
  // reference.
  static const auto m = MakeTableMapping<M>(
      "ExperienceMetadata", Column("ExperienceId", &SQLiteExperienceDbElement::ExperienceId, PrimaryKey),
      Column("CreatedDateTime", &M::CreatedDateTime), Column("ChangedDateTime", &M::ChangedDateTime),
      Column("ThumbnailPath", &M::ThumbnailPath), Column("GroupName", &M::GroupName),
      Column("ProgramName", &M::ProgramName), Column("Title", &M::Title), Column("Description", &M::Description),
      Column("IsPublic", &M::IsPublic), Column("IsDraft", &M::IsDraft), Column("IsSample", &M::IsSample),
      Column("MediaFileStorageStatus", &M::MediaFileStorageStatus),
      Column("ThumbnailFileStorageStatus", &M::ThumbnailFileStorageStatus), Column("UsedByUser", &M::UsedByUser),
      Column("UsedByDevice", &M::UsedByDevice));
  return m;
}

ExperienceMetadata ExperienceMetadata::FromExperience(const model::Experience& experience) {
  ExperienceMetadata m;
  // Absent text becomes an empty string here, so the row can't tell a missing title from an empty
  // one.
  m.ExperienceId = experience.Id.value_or("");
  m.CreatedDateTime = experience.CreatedDate;
  m.ChangedDateTime = experience.ChangedDate;
  m.ThumbnailPath = experience.ThumbnailPath.value_or("");
  m.GroupName = experience.GroupName.value_or("");
  m.ProgramName = experience.ProgramName.value_or("");
  m.Title = experience.Title.value_or("");
  m.Description = experience.Description.value_or("");
  m.IsPublic = experience.isPublic;
  m.IsDraft = experience.IsDraft;
  // The sync in Queries later sets the two UsedBy flags and carries IsSample and both storage
  // statuses over from a stored row.
  return m;
}

}  // namespace content
