#pragma once
// The two databases of the data folder: "ExperienceDb.sqlite3" (the experience catalogue) and
// "TelemetryDb.sqlite3" (unsent telemetry), each created from its initial image in
// resources/db the first time and brought to its schema version at start.
//
// Invariants:
//   - A working file is never overwritten by its image once it exists.
//   - An upgrade step runs in one transaction: it is committed whole with its new version, or
//     rolled back whole (the version stays) and tried again at the next start. The steps after
//     a failed one do not run, so no step ever runs on a schema its predecessors did not make.
//   - The three telemetry managers are three connections to the one telemetry file.
//   - A damaged file is moved aside and recreated at start (DatabaseRecovery), reported once; a
//     recreated catalogue is rebuilt from the experience documents stored in "Experiences".
#include <filesystem>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include <map>
#include <utility>
#include <vector>

#include "content/db/DatabaseRecovery.h"
#include "content/db/ExperienceLanguageTable.h"
#include "content/db/ExperienceMetadataTable.h"
#include "content/db/MorvelSqlManager.h"

namespace telemetry {
class AppInsightsTelemetryTable;
class RealTimeTelemetryTable;
class LMSReportingTable;
}  // namespace telemetry

namespace content {

class Databases : public std::enable_shared_from_this<Databases> {
 public:
  static constexpr const char* TelemetryDbName = "TelemetryDb.sqlite3";
  static constexpr const char* ExperienceDbName = "ExperienceDb.sqlite3";
  static constexpr int TelemetryDbVersion = 2;
  static constexpr int ExperienceDbVersion = 3;

  // Initial images from the resources folder ("db/<name>"); working files in the data folder.
  Databases();
  Databases(std::filesystem::path telemetryImage, std::filesystem::path experienceImage, std::filesystem::path folder);
  ~Databases();

  // The start-up call: opens and upgrades both databases of the data folder and publishes
  // them as the current ones. Throws when a database cannot be opened.
  static std::shared_ptr<Databases> InitializeAtStart();

  // Moves damaged files aside, opens the four managers (forced), upgrades both databases,
  // publishes this object, then rebuilds a recreated catalogue and reports each recovery.
  void InitializeSQLite();
  // What the last InitializeSQLite recovered.
  const std::vector<DatabaseRecovery>& Recoveries() const { return recoveries_; }
  std::unique_ptr<MorvelSqlManager> GetDbManager(const std::filesystem::path& initialImage, const std::string& dbName) const;
  // Each returns false when a step failed and was rolled back (it runs again at the next start).
  bool UpgradeTelemetryDbIfNeeded();
  bool UpgradeExperienceDbIfNeeded();

  // The telemetry tables, each on its own telemetry connection. The telemetry layer makes them
  // at the first use and keeps them in TelemetryTables (telemetry/TelemetryTables.cpp); this
  // layer only opens the connections.
  telemetry::AppInsightsTelemetryTable& AppInsightsTable();
  telemetry::RealTimeTelemetryTable& RealTimeTable();
  telemetry::LMSReportingTable& LMSReportingTable();
  struct TelemetryTableSet {
    virtual ~TelemetryTableSet() = default;
    // Ends the tables' pool work (they call their own overrides), before any table is destroyed.
    virtual void WaitForPendingWork(std::chrono::minutes limit) = 0;
  };
  content::ExperienceMetadataTable& ExperienceMetadataTable() { return *metadataTable_; }
  content::ExperienceLanguageTable& ExperienceLanguageTable() { return *languageTable_; }

  std::filesystem::path TelemetryFile;
  std::filesystem::path ExperienceFile;
  std::unique_ptr<MorvelSqlManager> telemetry1;
  std::unique_ptr<MorvelSqlManager> telemetry2;
  std::unique_ptr<MorvelSqlManager> telemetry3;
  std::unique_ptr<MorvelSqlManager> experience;

  // The published databases (none before the start-up call).
  static std::shared_ptr<Databases> Current();
  static void Publish(std::shared_ptr<Databases> databases);
  static void Reset();
  // The current databases; std::logic_error when none were opened.
  static Databases& Get();

 private:
  // Lists each stored experience again; statuses salvaged from the damaged file are restored.
  // Returns the number of experiences listed.
  int RebuildCatalogueFromDocuments(
      const std::map<std::string, std::pair<ObfuscationHelper::ObfuscationStatus, ObfuscationHelper::ObfuscationStatus>>&
          statuses);
  static void ReportRecovery(const DatabaseRecovery& recovery, const std::string& outcome);

  std::vector<DatabaseRecovery> recoveries_;
  std::filesystem::path folder_;
  // The telemetry layer's tables, made by make at the first call (any thread).
  TelemetryTableSet& TelemetryTables(std::unique_ptr<TelemetryTableSet> (*make)(Databases&));
  // Destroyed before the connections above (declared after them).
  std::once_flag telemetryTablesOnce_;
  std::unique_ptr<TelemetryTableSet> telemetryTables_;
  std::unique_ptr<content::ExperienceMetadataTable> metadataTable_;
  std::unique_ptr<content::ExperienceLanguageTable> languageTable_;
};

}  // namespace content
