/*
 * Opens the telemetry and experience databases, brings their schemas up to date and holds the
 * object that the rest of the program reaches them through. InitializeSQLite drives the start:
 * damaged files are moved aside, the managers open, the upgrade steps run, the object is
 * published, and a recreated catalogue is filled again from the documents on disk. Upgrades are
 * lists of steps that RunSteps compares with the stored version. The published object sits in one
 * slot guarded by a mutex, and the object must be owned by a shared_ptr because it publishes
 * itself.
 */
#include "content/db/Databases.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "content/db/ExperienceMetadataLanguages.h"
#include "content/db/Queries.h"
#include "content/storage/AtomicFile.h"
#include "content/storage/ErrorReport.h"
#include "content/storage/MediaHelper.h"
#include "content/storage/StorageHelper.h"
#include "engine/json/Json.h"
#include "model/DocumentJson.h"
#include "model/ExperienceEssentials.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"

namespace content {

namespace fs = std::filesystem;

namespace {

// Within a step the statements run first, then the missing columns are added, then versionAfter is
// stored. In both lists versionAfter is runsAtMost + 1, so the steps form a chain and must stay in
// ascending order.
struct UpgradeStep {
  int runsAtMost;  // the step runs when the stored version is at most this
  std::vector<std::string> statements;
  int versionAfter;
  // Columns added where missing (table, column, type): stores of earlier builds may have them.
  std::vector<std::array<std::string, 3>> columns = {};
};

// The last step ends at 2, the value of TelemetryDbVersion.
const std::vector<UpgradeStep>& TelemetrySteps() {
  static const std::vector<UpgradeStep> steps = {
      {0,
       {"CREATE TABLE IF NOT EXISTS DbInfo (Type TEXT PRIMARY KEY, Value TEXT) WITHOUT ROWID",
        "INSERT OR REPLACE INTO DbInfo (Type, Value) VALUES ('version', '0')"},
       1},
      // Each row keeps when its item was tracked (the age limit); rows that can never be sent
      // are kept apart for diagnosis.
      {1,
       {"CREATE TABLE IF NOT EXISTS TelemetrySetAside (Id INTEGER PRIMARY KEY AUTOINCREMENT, TableName TEXT,"
        " RowId INTEGER, SerializedEvent TEXT, SetAsideAt INTEGER)"},
       2,
       {{"TelemetryElement", "StoredAt", "INTEGER"},
        {"RealTimeTelemetryElement", "StoredAt", "INTEGER"},
        {"LMSReportingElement", "StoredAt", "INTEGER"}}},
  };
  return steps;
}

// The last step ends at 3, the value of ExperienceDbVersion. SQLite refuses to add a column that
// already exists, so these plain ALTER TABLE statements rely on the version to run just once.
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

// Runs the steps that are still due and stops at the first failing one. A catalogue at version 1
// skips the first step (1 > 0), then runs the second and the third and ends at 3. With nothing due
// the answer is true as well.
bool RunSteps(MorvelSqlManager& db, const std::vector<UpgradeStep>& steps) {
  for (const auto& step : steps) {
    if (db.MorvelDbVersion() > step.runsAtMost) continue;
    auto conn = db.Connection();
    try {
      conn->RunInTransaction([&] {
        for (const auto& sql : step.statements) conn->Execute(sql);
        // SQLite has no "IF NOT EXISTS" for a column, so the table's column list is asked first.
        // Table and column names cannot be bound in ALTER TABLE and are joined into the text; they
        // come from the constant lists above.
        for (const auto& [table, column, type] : step.columns)
          if (conn->ScalarInt("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?", {table, column}).value_or(0) == 0)
            conn->Execute("ALTER TABLE \"" + table + "\" ADD COLUMN " + column + " " + type);
        // Stored in the same transaction as the changes. Written separately, an interruption in
        // between would leave the new columns under the old version, and the plain ALTER TABLE
        // steps would then fail at the next start.
        MorvelSqlManager::SetVersion(*conn, step.versionAfter);
      });
    } catch (const SQLiteException& e) {
      // Only database errors end here; other exceptions go on to the caller. InitializeSQLite does
      // not look at the result, so after a failed step the start goes on with the older schema.
      engine::Log::Warning("Upgrade of {} to version {} failed and was rolled back: {}", db.workingFile().filename().string(),
                           step.versionAfter, e.what());
      return false;
    }
  }
  return true;
}

std::mutex g_currentMutex;
// Hands out a reference to the slot itself, so callers hold g_currentMutex for as long as they use
// it.
std::shared_ptr<Databases>& CurrentSlot() {
  static std::shared_ptr<Databases> current;
  return current;
}

}  // namespace

Databases::Databases()
    : Databases(engine::Resources::Root() / "db" / TelemetryDbName, engine::Resources::Root() / "db" / ExperienceDbName,
                StorageHelper::Root()) {}

// TelemetryFile and ExperienceFile keep the paths of the images; the working files are folder_
// joined with the database names. The two catalogue tables refer to the experience manager, which
// is declared before them and so is destroyed after them.
Databases::Databases(fs::path telemetryImage, fs::path experienceImage, fs::path folder)
    : TelemetryFile(std::move(telemetryImage)), ExperienceFile(std::move(experienceImage)), folder_(std::move(folder)) {
  telemetry1 = GetDbManager(TelemetryFile, TelemetryDbName);
  telemetry2 = GetDbManager(TelemetryFile, TelemetryDbName);
  telemetry3 = GetDbManager(TelemetryFile, TelemetryDbName);
  experience = GetDbManager(ExperienceFile, ExperienceDbName);
  metadataTable_ = std::make_unique<content::ExperienceMetadataTable>(*experience);
  languageTable_ = std::make_unique<content::ExperienceLanguageTable>(*experience);
}

// Concurrent first callers wait until one of them has run make. If make throws, the flag stays
// unset and the next call tries again; after a success later calls get the same set, whatever they
// pass.
Databases::TelemetryTableSet& Databases::TelemetryTables(std::unique_ptr<TelemetryTableSet> (*make)(Databases&)) {
  std::call_once(telemetryTablesOnce_, [&] { telemetryTables_ = make(*this); });
  return *telemetryTables_;
}

std::unique_ptr<MorvelSqlManager> Databases::GetDbManager(const fs::path& initialImage, const std::string& dbName) const {
  return std::make_unique<MorvelSqlManager>(initialImage, folder_ / dbName);
}

void Databases::InitializeSQLite() {
  // Damaged files are moved aside before any manager opens them; the managers then recreate
  // them from their images.
  recoveries_.clear();
  // One check covers all three telemetry managers, since they share one working file.
  auto telemetryRecovery = DatabaseRecovery::RecoverIfDamaged(telemetry1->workingFile(), true);
  auto experienceRecovery = DatabaseRecovery::RecoverIfDamaged(experience->workingFile(), false);
  telemetry1->Open(true);
  telemetry2->Open(true);
  telemetry3->Open(true);
  experience->Open(true);
  // Needs the open connections, and must come before the rebuild: the storage status and UsedBy
  // columns that the rebuild fills are added by these steps.
  UpgradeTelemetryDbIfNeeded();
  UpgradeExperienceDbIfNeeded();
  // Comes before the rebuild and the reports because those go through Queries::Shared() and
  // ReportError, which are not handed this object. Throws std::bad_weak_ptr when no shared_ptr
  // owns the object.
  Publish(shared_from_this());
  if (experienceRecovery) {
    int rebuilt = RebuildCatalogueFromDocuments(experienceRecovery->statuses);
    ReportRecovery(*experienceRecovery, "The experience catalogue was rebuilt from " + std::to_string(rebuilt) +
                                            " stored experience documents");
    recoveries_.push_back(std::move(*experienceRecovery));
  }
  if (telemetryRecovery) {
    // Tests whether a count was read, not whether it is above zero: a readable but empty file is
    // reported with "0 unsent telemetry rows".
    ReportRecovery(*telemetryRecovery, telemetryRecovery->lostTelemetryRows
                                           ? std::to_string(*telemetryRecovery->lostTelemetryRows) +
                                                 " unsent telemetry rows could not be kept"
                                           : std::string("The unsent telemetry rows could not be kept (their number "
                                                         "could not be read)"));
    recoveries_.push_back(std::move(*telemetryRecovery));
  }
}

// Wraps the message in an exception without throwing it, as ReportError takes an exception_ptr.
// Only file names go into the text, not their folders.
void Databases::ReportRecovery(const DatabaseRecovery& recovery, const std::string& outcome) {
  auto error = std::make_exception_ptr(std::runtime_error(
      "The database " + recovery.file.filename().string() + " was damaged (" + recovery.reason + "); it was moved aside as " +
      recovery.movedTo.filename().string() + " and recreated"));
  ReportError(error, outcome);
}

// Works in two passes: the first reads the documents and groups the language folders by experience
// id, the second writes one catalogue record per id. An experience stored in two languages
// therefore adds 1 to the result, not 2.
int Databases::RebuildCatalogueFromDocuments(const std::map<std::string, std::pair<ObfuscationHelper::ObfuscationStatus,
                                                                                   ObfuscationHelper::ObfuscationStatus>>&
                                                 statuses) {
  // The folders of each experience, as a sync would have written their documents.
  std::map<std::string, std::vector<std::string>> languages;  // id -> stored languages, in name order
  std::map<std::string, std::shared_ptr<model::Experience>> documents;
  std::error_code ec;
  std::vector<fs::path> folders;
  // A missing directory yields no folders, so the rebuild lists nothing and returns 0.
  for (fs::directory_iterator it(StorageHelper::ExperiencesDirectory(), ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec)) folders.push_back(it->path());
  // Directory iteration has no fixed order. Sorting makes the outcome repeatable, as the first
  // readable folder of an id supplies the document its record is built from.
  std::sort(folders.begin(), folders.end());
  for (const auto& folder : folders) {
    auto [id, lang] = StorageHelper::ParseExpIdLang(folder.filename().string());
    const std::string language = lang.value_or("");
    std::shared_ptr<model::Experience> experience;
    try {
      const fs::path document = StorageHelper::GetExperienceDataFileName(id, language);
      if (fs::exists(document))
        experience = engine::json::Read<model::ExperienceEssentials>(AtomicFile::ReadAllText(document)).Experience;
      else
        experience = StorageHelper::ReadExperience(id, language, false);
    } catch (const std::exception& e) {
      engine::Log::Warning("Stored experience {} cannot be listed again: {}", folder.filename().string(), e.what());
      continue;
    }
    // The folder name and the document must agree on the id; a document without one counts as ""
    // here. Otherwise the rows would carry an id under which the folder is not found.
    if (!experience || experience->Id.value_or("") != id) continue;
    languages[id].push_back(language);
    if (!documents.count(id)) documents[id] = experience;
  }
  auto& langTable = ExperienceLanguageTable();
  for (const auto& [id, experience] : documents) {
    auto record = ExperienceMetadataLanguages::FromExperience(*experience);
    // A bundled or fetched sample is one again (its document names the samples workspace,
    // "PublicDemos"). Of the others, which list they came from is lost with the old file:
    // both flags keep them until both lists have been fetched without them.
    record.Metadata.IsSample = experience->GroupName.value_or("") == "PublicDemos";
    record.Metadata.UsedByUser = !record.Metadata.IsSample;
    record.Metadata.UsedByDevice = !record.Metadata.IsSample;
    // A language that has a folder but is not named by the document still gets a row, never as the
    // default. UpdateLocalValues below only updates existing rows and would have nothing to change
    // without it.
    for (const auto& lang : languages[id]) {
      bool listed = false;
      for (const auto& l : record.Languages) listed = listed || l.NormalizedLang() == lang;
      if (!listed) record.Languages.push_back(ExperienceLanguage::GetNewLanguage(id, lang, false));
    }
    Queries::Shared().UpdateLocalTables(record);
    // The padding statuses: from the damaged file when it still read, else from the files
    // themselves (a padded file has its format's signature after the pad).
    using OH = ObfuscationHelper::ObfuscationStatus;
    // Three states: padded, plain, or unknown when left empty. An unknown one skips its setter
    // below and leaves the stored status alone.
    std::optional<bool> mediaPadded, thumbnailPadded;
    // A salvaged entry settles both statuses, and the files are then not examined.
    if (auto s = statuses.find(id); s != statuses.end()) {
      mediaPadded = s->second.first == OH::PaddingObfuscation;
      thumbnailPadded = s->second.second == OH::PaddingObfuscation;
    } else {
      for (const auto& lang : languages[id]) {
        // The loop condition asks whether an answer exists, not whether it is true: the first file
        // with a known signature ends the search, even when it is plain. Files without one are
        // passed over, and the answer holds for all languages of the experience.
        for (fs::recursive_directory_iterator it(StorageHelper::GetExperienceDirectory(id, lang), ec), end;
             !ec && it != end && !mediaPadded; it.increment(ec))
          if (it->is_regular_file(ec) && it->path().filename() != StorageHelper::ExperienceDataFileName)
            mediaPadded = DatabaseRecovery::IsPaddedBySignature(it->path());
        ec.clear();
      }
      thumbnailPadded = DatabaseRecovery::IsPaddedBySignature(MediaHelper::GetThumbnailPath(id));
    }
    if (mediaPadded) ExperienceMetadataTable().SetMediaFileStorageStatus(id, *mediaPadded ? OH::PaddingObfuscation : OH::None);
    if (thumbnailPadded)
      ExperienceMetadataTable().SetThumbnailFileStorageStatus(id, *thumbnailPadded ? OH::PaddingObfuscation : OH::None);
    // Comes last because it needs the language rows written by UpdateLocalTables.
    for (const auto& lang : languages[id]) langTable.UpdateLocalValues(id, lang);
  }
  return static_cast<int>(documents.size());
}

Databases::~Databases() {
  // A table's pool work calls its overrides: it must end before any table starts being destroyed.
  const auto limit = std::chrono::minutes(2);
  // Null when no telemetry table was ever requested.
  if (telemetryTables_) telemetryTables_->WaitForPendingWork(limit);
}

// One connection is enough, as the other two telemetry managers open the same file.
bool Databases::UpgradeTelemetryDbIfNeeded() { return RunSteps(*telemetry1, TelemetrySteps()); }

bool Databases::UpgradeExperienceDbIfNeeded() { return RunSteps(*experience, ExperienceSteps()); }

// Created with make_shared because InitializeSQLite calls shared_from_this. If opening throws,
// publishing is not reached and the current object stays as it was.
std::shared_ptr<Databases> Databases::InitializeAtStart() {
  auto db = std::make_shared<Databases>();
  db->InitializeSQLite();
  return db;
}

// The returned copy shares ownership, so the databases stay open for its holder even after Reset.
std::shared_ptr<Databases> Databases::Current() {
  std::lock_guard lock(g_currentMutex);
  return CurrentSlot();
}

void Databases::Publish(std::shared_ptr<Databases> databases) {
  std::lock_guard lock(g_currentMutex);
  CurrentSlot() = std::move(databases);
}

// Empties the slot only; the object ends when its last holder lets go.
void Databases::Reset() { Publish(nullptr); }

Databases& Databases::Get() {
  auto db = Current();
  if (!db) throw std::logic_error("The databases are not open");
  // The published object lives until Reset; callers run on the main thread or hold Current().
  return *db;
}

}  // namespace content
