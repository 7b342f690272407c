/*
 * Builds the catalogue's queries on experience rows and hands them to the base table's Select and
 * Run. Reads come back newest change first, and each setter writes a single column of the row with
 * the given id.
 */
#include "content/db/ExperienceMetadataTable.h"

namespace content {

std::vector<ExperienceMetadata> ExperienceMetadataTable::GetAllMetadata(std::optional<bool> samples) {
  SelectQuery q(TableName());
  // No value means no filter, while false is a filter of its own: it binds "0" and leaves the
  // samples out.
  if (samples) q.AddCondition("IsSample", *samples);
  q.OrderBy(Query::Order::Desc, "ChangedDateTime");
  return Select(q);
}

std::vector<ExperienceMetadata> ExperienceMetadataTable::GetMetadataByWorkspaceId(const std::string& workspaceId) {
  return Select(SelectQuery(TableName()).AddCondition("GroupName", workspaceId).OrderBy(Query::Order::Desc, "ChangedDateTime"));
}

void ExperienceMetadataTable::SetMediaFileStorageStatus(const std::string& experienceId,
                                                        ObfuscationHelper::ObfuscationStatus status) {
  // The cast is needed because a scoped enum doesn't match the builder's integral overload. An id
  // without a row changes nothing.
  Run(UpdateQuery(TableName())
          .AddValue("MediaFileStorageStatus", static_cast<int>(status))
          .AddCondition(PrimaryKeyName(), experienceId));
}

void ExperienceMetadataTable::SetThumbnailFileStorageStatus(const std::string& experienceId,
                                                            ObfuscationHelper::ObfuscationStatus status) {
  Run(UpdateQuery(TableName())
          .AddValue("ThumbnailFileStorageStatus", static_cast<int>(status))
          .AddCondition(PrimaryKeyName(), experienceId));
}

}  // namespace content
