/*
 * Declares the catalogue row as a key-only base plus the remaining columns, with the functions
 * that map and create it.
 */
#pragma once
// One catalogue row per experience (table "ExperienceMetadata", key ExperienceId).
#include <string>

#include "content/db/SqlMapping.h"
#include "content/storage/ObfuscationStatus.h"
#include "engine/json/DateTime.h"

namespace model {
class Experience;
}

namespace content {

// Holds the key alone, so comparing at this level compares ids only.
struct SQLiteExperienceDbElement {
  std::string ExperienceId;
  bool operator==(const SQLiteExperienceDbElement&) const = default;
};

// Equality here covers the id and every column, so two rows with the same id can differ.
struct ExperienceMetadata : SQLiteExperienceDbElement {
  engine::json::DateTime CreatedDateTime;
  engine::json::DateTime ChangedDateTime;
  std::string ThumbnailPath;
  std::string GroupName;
  std::string ProgramName;
  std::string Title;
  std::string Description;
  bool IsPublic = false;
  bool IsDraft = false;
  bool IsSample = false;
  ObfuscationHelper::ObfuscationStatus MediaFileStorageStatus = ObfuscationHelper::ObfuscationStatus::None;
  ObfuscationHelper::ObfuscationStatus ThumbnailFileStorageStatus = ObfuscationHelper::ObfuscationStatus::None;
  // When an experience is missing from the user's list, a set UsedByDevice still keeps it in the
  // catalogue, and the reverse.
  bool UsedByUser = false;
  bool UsedByDevice = false;

  // The row of a downloaded experience: every local column false or 0.
  static ExperienceMetadata FromExperience(const model::Experience& experience);

  static const TableMapping<ExperienceMetadata>& Mapping();
  bool operator==(const ExperienceMetadata&) const = default;
};

}  // namespace content
