#pragma once
// The experience rows of the catalogue.
#include <optional>
#include <string>
#include <vector>

#include "content/db/ASQLiteTable.h"
#include "content/db/ExperienceMetadata.h"

namespace content {

class ExperienceMetadataTable : public ASQLiteUniqueKeyTable<ExperienceMetadata> {
 public:
  using ASQLiteUniqueKeyTable::ASQLiteUniqueKeyTable;

  std::string TableName() const override { return "ExperienceMetadata"; }
  std::string PrimaryKeyName() const override { return "ExperienceId"; }

  // Newest change first; with a value, only the rows whose IsSample equals it.
  std::vector<ExperienceMetadata> GetAllMetadata(std::optional<bool> samples = std::nullopt);
  std::vector<ExperienceMetadata> GetMetadataByWorkspaceId(const std::string& workspaceId);
  void SetMediaFileStorageStatus(const std::string& experienceId, ObfuscationHelper::ObfuscationStatus status);
  void SetThumbnailFileStorageStatus(const std::string& experienceId, ObfuscationHelper::ObfuscationStatus status);
};

}  // namespace content
