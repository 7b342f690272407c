/*
 * Lists the sample experiences either from the stored catalogue alone or from the server's list,
 * which is first merged into that catalogue. GetSampleExperiencesAsync picks the source from the
 * online state and the static flags. FetchOnlineSamplesAsync does the merge and passes a failure
 * back through lastFetchFailed, since its return value may then hold only part of the list. The
 * flags are plain statics without a lock, and they carry the state from one call to the next until
 * Reset puts them back.
 */
#include "content/download/ExperienceSamples.h"
#include "content/migration/DecompressAssetsFiles.h"

#include <map>

#include "common/ApplicationState.h"
#include "common/Config.h"
#include "common/ServerUrls.h"
#include "common/Shell.h"
#include "content/db/Databases.h"
#include "content/db/Queries.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "identity/net/HttpClientHelpers.h"
#include "model/DocumentJson.h"
#include "model/Experience.h"
#include "telemetry/ErrorManager.h"

namespace content {

bool ExperienceSamples::HasLoadedSamples = false;
bool ExperienceSamples::wasLoadedOffline = false;
bool ExperienceSamples::lastFetchFailed = false;
std::optional<std::chrono::system_clock::time_point> ExperienceSamples::failedAt;

namespace {

std::function<bool()>& OnlineCheck() {
  static std::function<bool()> check;
  return check;
}

// Offline mode wins over everything, even a check set by a test. Without a shell session the
// answer is offline.
bool IsOnline() {
  if (identity::HttpClientHelpers::IsOfflineMode()) return false;
  if (OnlineCheck()) return OnlineCheck()();
  const app::IShellSession* shell = app::Shell::Session();
  return shell && shell->IsOnline();
}

}  // namespace

void ExperienceSamples::SetOnlineCheck(std::function<bool()> isOnline) { OnlineCheck() = std::move(isOnline); }

void ExperienceSamples::Reset() {
  OnlineCheck() = nullptr;
  HasLoadedSamples = false;
  wasLoadedOffline = false;
  lastFetchFailed = false;
  failedAt.reset();
}

std::vector<ExperienceMetadataLanguages> ExperienceSamples::FetchSamplesFromDatabase(bool onlyLocal) {
  return Queries::Shared().GetAllExpMetadataLang(true, onlyLocal);
}

engine::Task<std::vector<ExperienceMetadataLanguages>> ExperienceSamples::GetSampleExperiencesAsync() {
  if (!IsOnline()) {
    auto local = FetchSamplesFromDatabase(true);
    // Marks this list as provisional: the first call made online goes past the shortcut below and
    // asks the server.
    wasLoadedOffline = true;
    HasLoadedSamples = true;
    co_return local;
  }
  if (HasLoadedSamples && !wasLoadedOffline) {
    // After a failed request the server is asked again, but not sooner than RetryDelay (the
    // samples page asks at every display).
    const bool retry = failedAt && engine::Clock::UtcNow() - *failedAt >= RetryDelay;
    // While failedAt is set, only what the device holds is listed; after a success the whole
    // stored catalogue answers. With a failure that ended at second 100, a call at 129 returns
    // here and one at 130 goes on to the server.
    if (!retry) co_return FetchSamplesFromDatabase(failedAt.has_value());
  }
  if (HasLoadedSamples && wasLoadedOffline) app::AppState::Set(app::ApplicationState::Loading);
  auto fetch = FetchOnlineSamplesAsync();
  auto online = co_await fetch;
  // Set after a failure too, so that later calls meet the RetryDelay test above instead of sending
  // a request each time.
  HasLoadedSamples = true;
  wasLoadedOffline = false;
  if (lastFetchFailed) {
    // Meanwhile what the device holds stays listed.
    failedAt = engine::Clock::UtcNow();
    co_return FetchSamplesFromDatabase(true);
  }
  failedAt.reset();
  co_return online;
}

engine::Task<std::vector<ExperienceMetadataLanguages>> ExperienceSamples::FetchOnlineSamplesAsync() {
  std::vector<ExperienceMetadataLanguages> result;
  lastFetchFailed = false;
  try {
    const std::string url = identity::ServerUrls::GetUrl(identity::ApiUrl::ListSampleExperiences);
    auto get = identity::HttpClientHelpers::GetAsync<std::vector<model::Experience>>(url);
    std::vector<model::Experience> experiences = co_await get;

    auto& queries = Queries::Shared();
    std::map<std::string, ExperienceMetadataLanguages> stored;
    // Keyed by id. The loop below takes out each sample the server names, so what remains at its
    // end are the samples missing from the server's list.
    for (auto& s : FetchSamplesFromDatabase(false)) stored.emplace(s.Metadata.ExperienceId, std::move(s));

    for (const auto& experience : experiences) {
      if (!experience.Id) continue;
      auto found = stored.find(*experience.Id);
      if (found != stored.end()) {
        result.push_back(found->second);
        stored.erase(found);
        continue;
      }
      auto record = ExperienceMetadataLanguages::FromExperience(experience);
      record.Metadata.IsSample = true;
      if (!Queries::IsFitEntry(record)) {
        engine::Log::Warning("The sample \"{}\" has an unusable id or language: left out", *experience.Id);
        continue;
      }
      // An experience the catalogue already holds for the user or the device keeps its rows
      // and statuses; it becomes a sample too.
      if (auto existing = queries.GetExpMetadataLang(*experience.Id)) {
        existing->Metadata.IsSample = true;
        Databases::Get().ExperienceMetadataTable().InsertOrReplaceSafe(existing->Metadata);
        result.push_back(*existing);
        continue;
      }
      queries.UpdateLocalTables(record);
      result.push_back(std::move(record));
    }

    const auto launchedWithCode = StorageHelper::GetLaunchedWithCodeIds();
    const auto packaged = DecompressAssetsFiles::PackagedExperienceIds();
    // Reached only when the reply was received and handled in full: an exception before this jumps
    // to the catch, so a failed request removes no sample.
    for (auto& [id, sample] : stored) {
      // A bundled sample the server does not list is only left off the online list: its files
      // and rows stay, and offline it is listed again.
      if (packaged.count(id)) continue;
      // Ids launched with a code are spared as well. The entry loses its sample mark but keeps its
      // rows and files.
      if (sample.Metadata.UsedByUser || sample.Metadata.UsedByDevice || launchedWithCode.count(id)) {
        sample.Metadata.IsSample = false;
        Databases::Get().ExperienceMetadataTable().InsertOrReplaceSafe(sample.Metadata);
        continue;
      }
      // Files go before rows: if removing the files throws, the rows are still there and the next
      // successful fetch finds the sample again.
      StorageHelper::DeleteAllExperienceFiles(sample);
      queries.DeleteExperienceRows(id);
    }
    wasLoadedOffline = false;
  } catch (const std::exception& e) {
    lastFetchFailed = true;
    telemetry::ErrorManager::Report(e, "Could not fetch the sample experiences");
  }
  co_return result;
}

}  // namespace content
