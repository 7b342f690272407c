#include "content/db/Queries.h"

#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "content/db/Databases.h"
#include "content/storage/PathGuard.h"
#include "content/storage/ErrorReport.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Async.h"
#include "engine/core/Log.h"

namespace content {

namespace {

// The folder of an experience language is "<id>_<lang>" and must stay a legal file name (at
// most 255 bytes) with room for what is stored beside it.
constexpr size_t MaxIdBytes = 128;
constexpr size_t MaxLanguageBytes = 35;  // the longest language tag

bool IsFitLanguage(const std::string& lang) {
  return lang.empty() || (lang.size() <= MaxLanguageBytes && PathGuard::IsSafeName(lang));
}

}  // namespace

bool Queries::IsFitEntry(const ExperienceMetadataLanguages& record) {
  if (record.Metadata.ExperienceId.size() > MaxIdBytes || !PathGuard::IsSafeName(record.Metadata.ExperienceId))
    return false;
  for (const auto& l : record.Languages)
    if (!IsFitLanguage(l.NormalizedLang())) return false;
  return true;
}

Queries& Queries::Shared() {
  static Queries queries;
  return queries;
}

std::optional<ExperienceMetadataLanguages> Queries::GetExpMetadataLang(const std::string& experienceId) {
  auto& db = Databases::Get();
  auto meta = db.ExperienceMetadataTable().GetElement(experienceId);
  if (!meta) return std::nullopt;
  auto langs = db.ExperienceLanguageTable().GetByExperienceId(experienceId);
  if (langs.empty()) return std::nullopt;
  return ExperienceMetadataLanguages{std::move(*meta), std::move(langs)};
}

std::vector<ExperienceMetadataLanguages> Queries::GetAllExpMetadataLang(std::optional<bool> samples, bool onlyLocal) {
  return GetAndFillLanguages(Databases::Get().ExperienceMetadataTable().GetAllMetadata(samples), onlyLocal);
}

std::vector<ExperienceMetadataLanguages> Queries::GetExpMetadataLangByWorkspace(const std::string& workspaceId,
                                                                                bool onlyLocal) {
  return GetAndFillLanguages(Databases::Get().ExperienceMetadataTable().GetMetadataByWorkspaceId(workspaceId), onlyLocal);
}

std::vector<ExperienceMetadataLanguages> Queries::GetAndFillLanguages(const std::vector<ExperienceMetadata>& rows,
                                                                      bool onlyLocal) {
  auto langs = Databases::Get().ExperienceLanguageTable().GetAllLanguages(onlyLocal);
  std::unordered_map<std::string, std::vector<ExperienceLanguage>> byId;
  for (auto& l : langs) byId[l.ExperienceId].push_back(std::move(l));
  std::vector<ExperienceMetadataLanguages> out;
  for (const auto& row : rows) {
    auto it = byId.find(row.ExperienceId);
    if (it == byId.end() || it->second.empty()) continue;
    out.push_back({row, it->second});
  }
  return out;
}

void Queries::UpdateLocalTables(ExperienceMetadataLanguages record) {
  auto& db = Databases::Get();
  auto& metaTable = db.ExperienceMetadataTable();
  auto& langTable = db.ExperienceLanguageTable();
  const std::string id = record.Metadata.ExperienceId;
  if (!IsFitEntry(record)) {
    engine::Log::Warning("The experience \"{}\" has an unusable id or language: not stored", id);
    return;
  }

  if (auto stored = metaTable.GetElement(id)) {
    record.Metadata.MediaFileStorageStatus = stored->MediaFileStorageStatus;
    record.Metadata.ThumbnailFileStorageStatus = stored->ThumbnailFileStorageStatus;
  }
  if (!metaTable.InsertOrReplaceSafe(record.Metadata)) return;

  std::map<std::string, ExperienceLanguage> stored;
  for (auto& l : langTable.GetByExperienceId(id)) stored.emplace(l.NormalizedLang(), std::move(l));

  std::vector<ExperienceLanguage> toInsert;
  std::set<std::string> seen;
  for (auto& l : record.Languages) {
    l.ExperienceId = id;
    // A language listed twice (the default one also among the others) keeps its first row,
    // so the later copy cannot replace it and drop its default flag.
    if (!seen.insert(l.NormalizedLang()).second) continue;
    if (stored.erase(l.NormalizedLang())) continue;
    toInsert.push_back(l);
  }
  langTable.InsertOrReplaceSafe(toInsert);

  for (const auto& [lang, row] : stored) {
    // A language no folder can carry has no files: only its row goes.
    if (PathGuard::IsSafeName(id) && IsFitLanguage(lang)) StorageHelper::DeleteLocalExperienceFiles(id, lang);
    langTable.Delete(row);
  }
}

engine::Task<void> Queries::UpdateLocalTablesAndCleanExperiencesAsync(std::vector<ExperienceMetadataLanguages> newExperiences,
                                                                      bool isDevice) {
  engine::Task<void> previous = lastSync_.IsCompleted() ? engine::Task<void>() : lastSync_;
  lastSync_ = SyncAfter(std::move(previous), std::move(newExperiences), isDevice);
  return lastSync_;
}

engine::Task<void> Queries::SyncAfter(engine::Task<void> previous, std::vector<ExperienceMetadataLanguages> newExperiences,
                                      bool isDevice) {
  if (previous.valid()) {
    try {
      co_await previous;
    } catch (...) {
      // The earlier sync's caller sees its failure; this one starts afresh.
    }
  }
  // Entries whose id or language cannot name a folder are left out (they would break every
  // later sync); the rest goes on.
  std::vector<ExperienceMetadataLanguages> index;
  index.reserve(newExperiences.size());
  for (auto& r : newExperiences) {
    if (!IsFitEntry(r)) {
      engine::Log::Warning("The experience list holds an unusable id or language: \"{}\" left out",
                           r.Metadata.ExperienceId);
      continue;
    }
    r.Metadata.UsedByDevice = isDevice;
    r.Metadata.UsedByUser = !isDevice;
    index.push_back(std::move(r));
  }
  std::unordered_map<std::string, size_t> position;
  for (size_t i = 0; i < index.size(); ++i)
    if (!position.emplace(index[i].Metadata.ExperienceId, i).second)
      throw std::invalid_argument("The experience list names " + index[i].Metadata.ExperienceId + " twice");

  auto stored = GetAllExpMetadataLang(std::nullopt, false);
  auto launchedWithCode = StorageHelper::GetLaunchedWithCodeIds();

  for (auto& s : stored) {
    const auto& m = s.Metadata;
    if (!IsFitEntry(s)) {
      // Stored by an earlier version: it has no folder of its own, so only its rows go.
      co_await engine::Delay(1);
      DeleteExperienceRows(m.ExperienceId);
      continue;
    }
    auto found = position.find(m.ExperienceId);
    if (found != position.end()) {
      auto& fresh = index[found->second].Metadata;
      fresh.MediaFileStorageStatus = m.MediaFileStorageStatus;
      fresh.ThumbnailFileStorageStatus = m.ThumbnailFileStorageStatus;
      fresh.IsSample = m.IsSample;
      fresh.UsedByUser = isDevice ? m.UsedByUser : true;
      fresh.UsedByDevice = isDevice ? true : m.UsedByDevice;
      continue;
    }
    if (launchedWithCode.count(m.ExperienceId) || m.IsSample) continue;
    if (m.UsedByUser && m.UsedByDevice) {
      s.Metadata.UsedByDevice = !isDevice;
      s.Metadata.UsedByUser = isDevice;
      position.emplace(s.Metadata.ExperienceId, index.size());
      index.push_back(s);
      continue;
    }
    bool usedByOtherOnly = isDevice ? m.UsedByUser : m.UsedByDevice;
    if (usedByOtherOnly) continue;
    co_await engine::Delay(1);
    try {
      StorageHelper::DeleteAllExperienceFiles(s);
      DeleteExperienceRows(s.Metadata.ExperienceId);
    } catch (const std::exception&) {
      // One experience that cannot be removed (its rows stay for the next sync) holds up none
      // of the others.
      ReportError(std::current_exception(), "The files of an experience the list no longer names were not deleted");
    }
  }

  for (auto& r : index) {
    co_await engine::Delay(1);
    UpdateLocalTables(r);
  }
}

void Queries::DeleteExperienceRows(const std::string& experienceId) {
  auto& db = Databases::Get();
  db.ExperienceLanguageTable().DeleteByExperienceId(experienceId);
  db.ExperienceMetadataTable().DeleteElement(experienceId);
}

}  // namespace content
