#include "content/db/Databases.h"

#include <mutex>
#include <stdexcept>
#include <vector>

#include "content/storage/StorageHelper.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"

namespace content {

namespace fs = std::filesystem;

namespace {

struct UpgradeStep {
  int runsAtMost;  // the step runs when the stored version is at most this
  std::vector<std::string> statements;
  int versionAfter;
};

const std::vector<UpgradeStep>& TelemetrySteps() {
  static const std::vector<UpgradeStep> steps = {
      {0,
       {"CREATE TABLE IF NOT EXISTS DbInfo (Type TEXT PRIMARY KEY, Value TEXT) WITHOUT ROWID",
        "INSERT OR REPLACE INTO DbInfo (Type, Value) VALUES ('version', '0')"},
       1},
  };
  return steps;
}

const std::vector<UpgradeStep>& ExperienceSteps() {
  static const std::vector<UpgradeStep> steps = {
      {0,
       {"CREATE TABLE IF NOT EXISTS DbInfo (Type TEXT PRIMARY KEY, Value TEXT) WITHOUT ROWID",
        "INSERT OR REPLACE INTO DbInfo (Type, Value) VALUES ('version', '1')"},
       1},
      {1,
       {"ALTER TABLE ExperienceMetadata ADD COLUMN MediaFileStorageStatus INT DEFAULT '0'",
        "ALTER TABLE ExperienceMetadata ADD COLUMN ThumbnailFileStorageStatus INT DEFAULT '0'"},
       2},
      {2,
       {"ALTER TABLE ExperienceMetadata ADD COLUMN UsedByUser BOOL DEFAULT '0'",
        "ALTER TABLE ExperienceMetadata ADD COLUMN UsedByDevice BOOL DEFAULT '0'"},
       3},
  };
  return steps;
}

bool RunSteps(MorvelSqlManager& db, const std::vector<UpgradeStep>& steps) {
  for (const auto& step : steps) {
    if (db.MorvelDbVersion() > step.runsAtMost) continue;
    auto conn = db.Connection();
    try {
      conn->RunInTransaction([&] {
        for (const auto& sql : step.statements) conn->Execute(sql);
        MorvelSqlManager::SetVersion(*conn, step.versionAfter);
      });
    } catch (const SQLiteException& e) {
      engine::Log::Warning("Upgrade of {} to version {} failed and was rolled back: {}", db.workingFile().filename().string(),
                           step.versionAfter, e.what());
      return false;
    }
  }
  return true;
}

std::mutex g_currentMutex;
std::shared_ptr<Databases>& CurrentSlot() {
  static std::shared_ptr<Databases> current;
  return current;
}

}  // namespace

Databases::Databases()
    : Databases(engine::Resources::Root() / "db" / TelemetryDbName, engine::Resources::Root() / "db" / ExperienceDbName,
                StorageHelper::Root()) {}

Databases::Databases(fs::path telemetryImage, fs::path experienceImage, fs::path folder)
    : TelemetryFile(std::move(telemetryImage)), ExperienceFile(std::move(experienceImage)), folder_(std::move(folder)) {
  telemetry1 = GetDbManager(TelemetryFile, TelemetryDbName);
  telemetry2 = GetDbManager(TelemetryFile, TelemetryDbName);
  telemetry3 = GetDbManager(TelemetryFile, TelemetryDbName);
  experience = GetDbManager(ExperienceFile, ExperienceDbName);
  metadataTable_ = std::make_unique<content::ExperienceMetadataTable>(*experience);
  languageTable_ = std::make_unique<content::ExperienceLanguageTable>(*experience);
}

std::unique_ptr<MorvelSqlManager> Databases::GetDbManager(const fs::path& initialImage, const std::string& dbName) const {
  return std::make_unique<MorvelSqlManager>(initialImage, folder_ / dbName);
}

void Databases::InitializeSQLite() {
  telemetry1->Open(true);
  telemetry2->Open(true);
  telemetry3->Open(true);
  experience->Open(true);
  UpgradeTelemetryDbIfNeeded();
  UpgradeExperienceDbIfNeeded();
  Publish(shared_from_this());
}

bool Databases::UpgradeTelemetryDbIfNeeded() { return RunSteps(*telemetry1, TelemetrySteps()); }

bool Databases::UpgradeExperienceDbIfNeeded() { return RunSteps(*experience, ExperienceSteps()); }

std::shared_ptr<Databases> Databases::InitializeAtStart() {
  auto db = std::make_shared<Databases>();
  db->InitializeSQLite();
  return db;
}

std::shared_ptr<Databases> Databases::Current() {
  std::lock_guard lock(g_currentMutex);
  return CurrentSlot();
}

void Databases::Publish(std::shared_ptr<Databases> databases) {
  std::lock_guard lock(g_currentMutex);
  CurrentSlot() = std::move(databases);
}

void Databases::Reset() { Publish(nullptr); }

Databases& Databases::Get() {
  auto db = Current();
  if (!db) throw std::logic_error("The databases are not open");
  // The published object lives until Reset; callers run on the main thread or hold Current().
  return *db;
}

}  // namespace content
