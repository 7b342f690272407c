/*
 * Decides which telemetry items each of the three tables takes and turns an accepted item into a
 * row of serialized JSON. Application Insights takes every item; the other two accept only an
 * EventTelemetry whose name is in their filter, and the learning record table also needs a current
 * xAPI context. That context comes from an installed callback guarded by a mutex. The second half
 * binds each table to its own telemetry connection and gives Databases typed access to them.
 */
#include "telemetry/TelemetryTables.h"

#include "content/db/Databases.h"

#include <mutex>
#include <set>
#include <stdexcept>

#include "telemetry/AppInsights.h"
#include "telemetry/InsightsManager.h"
#include "telemetry/RealTimeTelemetry.h"
#include "telemetry/TelemetryClient.h"

namespace telemetry {

namespace {
std::mutex g_xapiMutex;
std::function<std::optional<xApiContext>()> g_xapiContext;
}  // namespace

bool AppInsightsTelemetryTable::ShouldTrackEvent(const BaseTelemetry&) const { return true; }

std::optional<TelemetryElement> AppInsightsTelemetryTable::BuildFromEvent(const BaseTelemetry& item) const {
  TelemetryElement row;
  row.SerializedEvent = AppInsights::Envelope(item).dump();
  return row;
}

bool RealTimeTelemetryTable::ShouldTrackEvent(const BaseTelemetry& item) const {
  // The cast gives null for items that are not events, and those are turned away here.
  const auto* e = dynamic_cast<const EventTelemetry*>(&item);
  return e && TelemetryClient::FilteredEvent().count(e->Name) > 0;
}

std::optional<RealTimeTelemetryElement> RealTimeTelemetryTable::BuildFromEvent(const BaseTelemetry& item) const {
  const auto* e = dynamic_cast<const EventTelemetry*>(&item);
  if (!e) return std::nullopt;
  RealTimeTelemetryElement row;
  row.SerializedEvent = RealTime::BuildEvent(*e).dump();
  return row;
}

bool LMSReportingTable::ShouldTrackEvent(const BaseTelemetry& item) const {
  const auto* e = dynamic_cast<const EventTelemetry*>(&item);
  return e && TelemetryClient::FilteredEventxAPI().count(e->Name) > 0 && CurrentxAPIContext().has_value();
}

std::optional<LMSReportingElement> LMSReportingTable::BuildFromEvent(const BaseTelemetry& item) const {
  const auto* e = dynamic_cast<const EventTelemetry*>(&item);
  if (!e) return std::nullopt;
  // Asked again instead of relying on ShouldTrackEvent, because the source may answer differently
  // by now; without a context there is simply no row.
  auto context = CurrentxAPIContext();
  if (!context) return std::nullopt;
  auto player = InsightsManager::CurrentPlayer();
  // Unlike a missing context this is an error: the score and completion rules below come from the
  // player's document.
  if (!player || !player->hasDocument) throw std::logic_error("No experience document for the xAPI result");
  xApiPlayback playback;
  playback.starableCount = player->starableCount;
  playback.starSuccessThreshold = player->starSuccessThreshold;
  playback.finalSceneRequired = player->finalSceneRequired;
  playback.startDate = player->startDate;
  // This call also advances the running result of the launch, so it must run once per event: a
  // second call for the same Launch_WinStar would count another star.
  auto text = xApi::BuildRow(*context, *e, playback);
  if (!text) return std::nullopt;
  LMSReportingElement row;
  row.SerializedEvent = std::move(*text);
  return row;
}

LMSReportingTable::LMSReportingTable(content::MorvelSqlManager& dbManager) : ATelemetryTable(dbManager) {
  // Starts from the inherited limits so that only the age limit changes; zero switches it off.
  auto limits = StoreLimits();
  limits.MaxRowAge = std::chrono::milliseconds(0);
  SetStoreLimits(limits);
}

void LMSReportingTable::AfterPass() { ForgetUnneededCredentials(); }

void LMSReportingTable::ForgetUnneededCredentials() {
  std::set<std::string> needed;
  auto add = [&](const std::string& refs) {
    size_t start = 0;
    // Splits a comma-separated list: "a,b" adds a and b. For "a," the last round starts at the end
    // of the text, finds an empty piece and skips it.
    while (start <= refs.size()) {
      const size_t comma = refs.find(',', start);
      const std::string ref = refs.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!ref.empty()) needed.insert(ref);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  };
  // json_valid keeps malformed rows away from json_extract, which would fail the whole query. Null
  // references are left out by group_concat, and with no references at all the result is null,
  // hence the check on stored.
  auto stored = DbManager.Connection()->ScalarText(
      "SELECT group_concat(DISTINCT json_extract(SerializedEvent, '$.context.Credentials')) FROM LMSReportingElement"
      " WHERE json_valid(SerializedEvent)");
  if (stored) add(*stored);
  // Rows still waiting to be written are not in the table yet, so their references are collected
  // from memory; otherwise their credentials could be forgotten before they are sent.
  for (const auto& text : UnstoredTexts()) {
    // With exceptions off, unreadable text parses to a discarded value, which fails is_object and
    // is passed over.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_object() && j.contains("context") && j["context"].value("Credentials", nlohmann::json()).is_string())
      needed.insert(j["context"]["Credentials"].get<std::string>());
  }
  xApiCredentials::KeepOnly(needed);
}

void LMSReportingTable::SetxAPIContextSource(std::function<std::optional<xApiContext>()> source) {
  std::lock_guard lock(g_xapiMutex);
  g_xapiContext = std::move(source);
}

std::optional<xApiContext> LMSReportingTable::CurrentxAPIContext() {
  std::function<std::optional<xApiContext>()> source;
  {
    std::lock_guard lock(g_xapiMutex);
    // Copied so the source runs without the lock held and may itself install another source.
    source = g_xapiContext;
  }
  return source ? source() : std::nullopt;
}

}  // namespace telemetry

namespace content {

namespace {

// The three tables on the three telemetry connections the catalogue layer opened.
struct TelemetryTablesOnConnections final : Databases::TelemetryTableSet {
  // Dereferences all three connections, so they must be open before the set is built.
  explicit TelemetryTablesOnConnections(Databases& db)
      : appInsights(*db.telemetry1), realTime(*db.telemetry2), lmsReporting(*db.telemetry3) {}
  // The tables are waited for in turn, each with the full limit: a limit of 2 minutes allows up to
  // 6 in all.
  void WaitForPendingWork(std::chrono::minutes limit) override {
    appInsights.WaitForPendingWork(limit);
    realTime.WaitForPendingWork(limit);
    lmsReporting.WaitForPendingWork(limit);
  }
  telemetry::AppInsightsTelemetryTable appInsights;
  telemetry::RealTimeTelemetryTable realTime;
  telemetry::LMSReportingTable lmsReporting;
};

std::unique_ptr<Databases::TelemetryTableSet> MakeTelemetryTables(Databases& db) {
  return std::make_unique<TelemetryTablesOnConnections>(db);
}

}  // namespace

// The cast is unchecked. It holds because all three accessors pass the same factory, which builds
// this concrete type; a different factory for the set would break them.
telemetry::AppInsightsTelemetryTable& Databases::AppInsightsTable() {
  return static_cast<TelemetryTablesOnConnections&>(TelemetryTables(&MakeTelemetryTables)).appInsights;
}

telemetry::RealTimeTelemetryTable& Databases::RealTimeTable() {
  return static_cast<TelemetryTablesOnConnections&>(TelemetryTables(&MakeTelemetryTables)).realTime;
}

telemetry::LMSReportingTable& Databases::LMSReportingTable() {
  return static_cast<TelemetryTablesOnConnections&>(TelemetryTables(&MakeTelemetryTables)).lmsReporting;
}

}  // namespace content
