#pragma once
// The catalogue's combined queries and its sync with the experience lists of the signed-in
// user and of the registered device. Runs on the main thread, on the current databases.
#include <optional>
#include <string>
#include <vector>

#include "content/db/ExperienceMetadataLanguages.h"
#include "engine/core/Task.h"

namespace identity {
class OldUserData;
}

namespace content {

class Queries {
 public:
  // The experience with all its languages; none without a metadata row or any language row.
  std::optional<ExperienceMetadataLanguages> GetExpMetadataLang(const std::string& experienceId);
  std::vector<ExperienceMetadataLanguages> GetAllExpMetadataLang(std::optional<bool> samples, bool onlyLocal);
  std::vector<ExperienceMetadataLanguages> GetExpMetadataLangByWorkspace(const std::string& workspaceId, bool onlyLocal);
  // Pairs each row with its language rows (stored order); rows without any are left out.
  std::vector<ExperienceMetadataLanguages> GetAndFillLanguages(const std::vector<ExperienceMetadata>& rows, bool onlyLocal);

  // Upserts one experience: the stored padding statuses always win; stored language rows stay
  // as they are, new ones are added, and languages the record no longer has lose their files
  // and rows.
  void UpdateLocalTables(ExperienceMetadataLanguages record);

  // Brings the catalogue in step with a freshly fetched list of the user (isDevice false) or
  // of the device (true), deleting the experiences that nobody may use any more. Yields a
  // frame between rows. A list naming an experience twice is refused before anything changes.
  // Entries whose id or language cannot name a folder are left out, and such rows already
  // stored are deleted without touching any file.
  // A sync started while another runs waits for it, so two never interleave.
  engine::Task<void> UpdateLocalTablesAndCleanExperiencesAsync(std::vector<ExperienceMetadataLanguages> newExperiences,
                                                               bool isDevice);

  void DeleteExperienceRows(const std::string& experienceId);

  // Start-up migrations of earlier versions' files (content/migration). The legacy telemetry
  // file "data.json" into the telemetry tables; never fails (a failure keeps what was not
  // converted in the file, is reported, and is tried once more when retry is set).
  static engine::Task<void> ConvertOldTelemetryDataIfPresentAsync(bool retry);
  // The legacy user's experiences into the catalogue, one per frame; the user's list is emptied.
  // The user must outlive the task.
  static engine::Task<void> ConvertOldDataExperienceInTablesAsync(identity::OldUserData* user);

  // Whether the entry's id and languages can name its folders (PathGuard).
  static bool IsFitEntry(const ExperienceMetadataLanguages& record);

  // The one shared object.
  static Queries& Shared();
  // Forgets the sync in progress (a test whose engine went away with it).
  void ResetForTests() { lastSync_ = {}; }

 private:
  engine::Task<void> SyncAfter(engine::Task<void> previous, std::vector<ExperienceMetadataLanguages> newExperiences,
                               bool isDevice);
  engine::Task<void> lastSync_;
};

}  // namespace content
