// The catalogue's and telemetry tables' share of the start-up migrations: what earlier versions
// kept in "data.json" and in "user.json".
#include <deque>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "content/db/Databases.h"
#include "telemetry/TelemetryTables.h"
#include "content/db/Queries.h"
#include "content/storage/AtomicFile.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Async.h"
#include "engine/core/Log.h"
#include "identity/OldUserData.h"
#include "telemetry/ErrorManager.h"
#include "telemetry/SQLiteTelemetry.h"

namespace content {

namespace fs = std::filesystem;

namespace {

// The content of "data.json": Application Insights payloads and serialised real-time events; a
// member missing from the file is an empty list.
struct TelemetryStorage {
  // The converter takes rows off the front one by one, which a deque does without moving the rest;
  // ordered_json keeps each payload's members in the order they were read.
  std::deque<nlohmann::ordered_json> StoredData;
  std::deque<nlohmann::ordered_json> RealTimeStoredData;

  // Throws on malformed JSON, on a root that is not an object and on a member that is neither null
  // nor a list, so a returned value is complete.
  static TelemetryStorage Parse(const std::string& text) {
    const auto j = nlohmann::ordered_json::parse(text);
    if (!j.is_object()) throw std::runtime_error("data.json is not a JSON object");
    TelemetryStorage s;
    auto list = [&](const char* name, std::deque<nlohmann::ordered_json>& out) {
      auto it = j.find(name);
      if (it == j.end() || it->is_null()) return;
      if (!it->is_array()) throw std::runtime_error(std::string("data.json: ") + name + " is not a list");
      for (const auto& e : *it) out.push_back(e);
    };
    list("StoredData", s.StoredData);
    list("RealTimeStoredData", s.RealTimeStoredData);
    return s;
  }
  // Writes what Parse reads back. Both lists are set to an array first, so an emptied one is saved
  // as [] and not as null.
  std::string ToJson() const {
    nlohmann::ordered_json j;
    j["StoredData"] = nlohmann::ordered_json::array();
    for (const auto& e : StoredData) j["StoredData"].push_back(e);
    j["RealTimeStoredData"] = nlohmann::ordered_json::array();
    for (const auto& e : RealTimeStoredData) j["RealTimeStoredData"].push_back(e);
    return j.dump();
  }
};

}  // namespace

// Each element leaves the lists only after its insert has returned, so at a failure they hold
// exactly what is still to convert. That rest replaces the file, and the optional second pass
// starts from it without inserting the earlier rows again.
engine::Task<void> Queries::ConvertOldTelemetryDataIfPresentAsync(bool retry) {
  const fs::path path = StorageHelper::StoredDataPath();
  std::error_code ec;
  if (!fs::exists(path, ec)) co_return;
  std::optional<TelemetryStorage> data;
  // The error is kept and handled after the handler, because C++ does not allow co_await inside a
  // catch block and the retry needs one.
  std::exception_ptr failure;
  try {
    auto read = engine::RunOnIoPool([path] { return AtomicFile::ReadAllText(path); });
    std::string text = co_await read;
    data = TelemetryStorage::Parse(text);
    auto& db = Databases::Get();
    while (!data->StoredData.empty()) {
      auto row = telemetry::TelemetryElement::FromOld(data->StoredData.front());
      db.AppInsightsTable().InsertElement(row);
      data->StoredData.pop_front();
    }
    while (!data->RealTimeStoredData.empty()) {
      const auto& e = data->RealTimeStoredData.front();
      if (!e.is_null() && !e.is_string()) throw std::runtime_error("data.json: a real-time event is not a text");
      auto row = telemetry::RealTimeTelemetryElement::FromOld(e.is_null() ? std::nullopt
                                                                           : std::optional<std::string>(e.get<std::string>()));
      // An event for which FromOld gives no row is dropped: nothing is inserted, but it still
      // leaves the list.
      if (row) db.RealTimeTable().InsertElement(*row);
      data->RealTimeStoredData.pop_front();
    }
    // Reached only with both lists empty. Should the removal throw, the handling below writes two
    // empty lists, so a second pass has nothing to insert twice.
    fs::remove(path);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // Without data the file could not be read or parsed, and it is left as it stands.
  if (data) {
    // What was not converted stays, replacing the file in one step.
    try {
      AtomicFile::WriteAllText(path, data->ToJson());
    } catch (const std::exception& e) {
      engine::Log::Error("Could not keep the unconverted telemetry in {}: {}", path.string(), e.what());
    }
  }
  telemetry::ErrorManager::Report(failure, "Error while converting old data to new data model");
  // The second pass gets false, so there are at most two passes and each failed one reports its
  // own error.
  if (retry) {
    auto again = ConvertOldTelemetryDataIfPresentAsync(false);
    co_await again;
  }
}

// The pointer is used after suspensions, so the caller must keep the user alive until the task
// ends.
engine::Task<void> Queries::ConvertOldDataExperienceInTablesAsync(identity::OldUserData* user) {
  if (!user || user->Experiences.empty()) co_return;
  std::vector<ExperienceMetadataLanguages> records;
  // All records are built before the first table update, so an experience that fails to convert
  // leaves the tables untouched.
  for (const auto& experience : user->Experiences) records.push_back(ExperienceMetadataLanguages::FromExperience(experience));
  for (auto& record : records) {
    if (IsFitEntry(record)) {
      for (auto& language : record.Languages) {
        language.LocalSize = StorageHelper::GetExperienceFileSizeOnDisk(record.Metadata.ExperienceId, language.Lang);
        // The size on disk decides: 0 marks the language as not local, 2048 as local.
        language.IsLocal = language.LocalSize != 0;
      }
    }
    auto frame = engine::Delay(1);
    co_await frame;
    Shared().UpdateLocalTables(record);  // refuses, with a warning, an entry no folder can carry
  }
  // The emptied list makes a repeated call with the same user return at the first check.
  user->Experiences.clear();
}

}  // namespace content
