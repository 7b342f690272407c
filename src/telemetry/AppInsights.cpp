/*
 * Turns telemetry items into Application Insights envelopes and posts stored ones, singly or
 * joined in a JSON array. Building an envelope stamps it with the key and tags in force at that
 * moment; sending works from the stored text and rewrites nothing in it but an outdated time. A
 * batch takes two steps: preparing joins the text and returns a callable, which posts it and sorts
 * the row ids by the answer. The settings override is shared between threads under a mutex, and
 * the endpoint is looked up again for each post.
 */
#include "telemetry/AppInsights.h"
#include "telemetry/TelemetryStore.h"

#include <map>

#include <mutex>

#include "common/Config.h"
#include "engine/core/Clock.h"
#include "engine/json/DateTime.h"
#include "identity/net/HttpClientHelpers.h"

#ifndef MORVEL_APPINSIGHTS_ENDPOINT
#define MORVEL_APPINSIGHTS_ENDPOINT "https://dc.ingestion.morvel.example"
#endif
#ifndef MORVEL_APPINSIGHTS_PRODUCTION_KEY
#define MORVEL_APPINSIGHTS_PRODUCTION_KEY "6b1f3c2e-8d4a-4f7b-9e21-0c5d7a9b3f10"
#endif
#ifndef MORVEL_APPINSIGHTS_DEVELOPMENT_KEY
#define MORVEL_APPINSIGHTS_DEVELOPMENT_KEY "2a7e9d41-5c3b-4e8f-a612-7f0b4d2c9e85"
#endif

namespace telemetry {

namespace {
std::mutex g_m;
// Guarded by g_m. Empty means the build's values and the settings file apply.
std::optional<AppInsightsSettings> g_settings;

std::string TrackUrl() {
  // TrackPath brings its own slash, so trailing ones go: "host//" ends as "host/v2/track".
  std::string endpoint = AppInsightsSettings::Get().Endpoint;
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
  return endpoint + AppInsights::TrackPath;
}

// The answer whatever its status; throws on no answer (offline, network, cancelled at exit).
engine::HttpResponse Post(SinkClient& client, const std::string& body) {
  // Callers keep this inside a try, so being offline counts as a failed send, not as a refusal.
  identity::HttpClientHelpers::ThrowIfOffline();
  return identity::HttpClientHelpers::SendJson(client.Get(), TrackUrl(), body, {}, false, TelemetryStore::ExitToken());
}

// Whether the envelope's time may be older than the endpoint takes as it is: read from the text
// our own writer made ("time" right after "name"); anything unexpected is read in full.
bool NeedsNewTime(const std::string& text) {
  // Matches compact JSON only; a space after the colon just leads to the full parse.
  static const std::string key = "\"time\":\"";
  const auto at = text.find(key);
  // A match further in may be the "time" of some nested property, so the full parse decides.
  if (at == std::string::npos || at > 64) return true;
  const auto start = at + key.size();
  const auto end = text.find('"', start);
  if (end == std::string::npos) return true;
  auto time = engine::json::DateTime::TryParseIso(text.substr(start, end - start));
  if (!time) return true;
  auto now = engine::json::DateTime::FromTimePoint(engine::Clock::UtcNow());
  // Same limit as in UpdateTimeToNowIfNeeded: 12 hours, or 43200 seconds, in ticks. Were this one
  // longer, envelopes in between would be sent with their old time.
  const auto maxAgeTicks = std::chrono::duration_cast<std::chrono::seconds>(AppInsights::MaxEnvelopeAge).count() *
                           engine::json::DateTime::TicksPerSecond;
  return time->Ticks() < now.Ticks() - maxAgeTicks;
}

// Statuses of an item the endpoint may take later; any other refusal is for good.
bool IsRetriable(int status) { return status == 408 || status == 429 || status == 500 || status == 503; }
}  // namespace

AppInsightsSettings AppInsightsSettings::BuildDefaults() {
  return {MORVEL_APPINSIGHTS_ENDPOINT, MORVEL_APPINSIGHTS_PRODUCTION_KEY, MORVEL_APPINSIGHTS_DEVELOPMENT_KEY};
}

AppInsightsSettings AppInsightsSettings::Get() {
  {
    std::lock_guard lock(g_m);
    // An override replaces all three values; the settings file's endpoint is then not consulted.
    if (g_settings) return *g_settings;
  }
  AppInsightsSettings s = BuildDefaults();
  // The settings file may name another collector; the keys stay the build's.
  if (auto settings = app::Config::settings(); settings && settings->InsightsEndpoint && !settings->InsightsEndpoint->empty())
    s.Endpoint = *settings->InsightsEndpoint;
  return s;
}

void AppInsightsSettings::Set(AppInsightsSettings settings) {
  std::lock_guard lock(g_m);
  g_settings = std::move(settings);
}

void AppInsightsSettings::Reset() {
  std::lock_guard lock(g_m);
  g_settings.reset();
}

std::string AppInsights::InsightsId() {
  auto keys = AppInsightsSettings::Get();
  auto settings = app::Config::settings();
  // Without loaded settings the production key applies.
  const bool dev = settings && (settings->IsLocal() || settings->IsDev());
  return dev ? keys.DevelopmentKey : keys.ProductionKey;
}

nlohmann::ordered_json AppInsights::ContextTags(const BaseTelemetry& item) {
  nlohmann::ordered_json tags = nlohmann::ordered_json::object();
  const bool anonymous = !item.UserId || item.UserId->empty();
  // The device's id stands in for a missing user; the device id is always set here.
  std::string user = item.UserId ? *item.UserId : (!item.DeviceId.empty() ? item.DeviceId : "AnonymousId");
  tags[anonymous ? "ai.user.id" : "ai.user.authUserId"] = user;
  tags["ai.device.type"] = DeviceType;
  // Find nests two optionals: the property may be missing or present without a value. Both give an
  // empty string.
  tags["ai.device.model"] = item.Properties.Find("deviceModel").value_or(std::nullopt).value_or("");
  tags["ai.device.id"] = item.DeviceId;
  auto operation = item.Properties.Find("operationId");
  // With an operation id, the session becomes its parent; without one, the session itself serves
  // as the operation.
  if (operation) {
    tags["ai.operation.id"] = operation->value_or("");
    tags["ai.operation.parentId"] = app::Config::ApplicationSessionId();
  } else {
    tags["ai.operation.id"] = app::Config::ApplicationSessionId();
  }
  return tags;
}

nlohmann::ordered_json AppInsights::Envelope(const BaseTelemetry& item) {
  auto envelope = item.ToPayload();
  envelope["iKey"] = InsightsId();
  envelope["tags"] = ContextTags(item);
  return envelope;
}

// True means the time was readable, not that it changed: 11 hours old stays, 13 hours old becomes
// now, and both return true.
bool AppInsights::UpdateTimeToNowIfNeeded(nlohmann::ordered_json& envelope) {
  auto it = envelope.find("time");
  if (it == envelope.end() || !it->is_string()) return false;
  auto time = engine::json::DateTime::TryParseIso(it->get<std::string>());
  if (!time) return false;
  auto now = engine::json::DateTime::FromTimePoint(engine::Clock::UtcNow());
  const auto maxAgeTicks = std::chrono::duration_cast<std::chrono::seconds>(MaxEnvelopeAge).count() *
                           engine::json::DateTime::TicksPerSecond;
  if (time->Ticks() < now.Ticks() - maxAgeTicks) *it = TelemetryTimeNow();
  return true;
}

bool AppInsightsSink::SendSingleEvent(const SQLiteTelemetry& row, bool shouldUpdateTime) {
  return SendSingle(row, shouldUpdateTime) == SendOutcome::Sent;
}

SendOutcome AppInsightsSink::SendSingle(const SQLiteTelemetry& row, bool shouldUpdateTime) {
  std::string body = row.SerializedEvent;
  try {
    if (shouldUpdateTime) {
      auto envelope = nlohmann::ordered_json::parse(body);
      AppInsights::UpdateTimeToNowIfNeeded(envelope);
      body = envelope.dump();
    }
  } catch (...) {
    return SendOutcome::Refused;  // no envelope: it can never be sent
  }
  // Kept apart from the try above: an exception there condemns the envelope, one here only means
  // this attempt got no answer.
  try {
    auto response = Post(client_, body);
    if (response.statusCode >= 200 && response.statusCode <= 299) return SendOutcome::Sent;
    // Only 400 is final; a 429 or 503, like any other status outside 2xx, is Failed.
    return response.statusCode == 400 ? SendOutcome::Refused : SendOutcome::Failed;
  } catch (...) {
    return SendOutcome::Failed;
  }
}

BatchSendResult AppInsightsSink::SendEventsInBatch(const std::vector<const SQLiteTelemetry*>& rows,
                                                  bool shouldUpdateTime) {
  return PrepareBatch(rows, shouldUpdateTime)();
}

// The callable owns copies of the ids and the text, so the rows may go once this returns, but it
// captures this and the sink must outlive it.
PreparedBatch AppInsightsSink::PrepareBatch(const std::vector<const SQLiteTelemetry*>& rows, bool shouldUpdateTime) {
  std::vector<std::int64_t> ids;
  ids.reserve(rows.size());
  // A row without an id still takes a place, as -1, because a partial answer is matched to ids by
  // position.
  for (const auto* r : rows) ids.push_back(r->Id.value_or(-1));
  // Copies the ids, so it stays valid after they are moved into the callable below.
  auto failAll = [ids] {
    BatchSendResult result;
    result.failures = ids;
    return result;
  };
  // Built here, ahead of its turn: the stored envelopes are joined as they are; only one whose
  // time must move is rewritten.
  std::string list = "[";
  try {
    for (const auto* r : rows) {
      // Longer than the opening bracket means an envelope is already in, so a comma is due.
      if (list.size() > 1) list += ',';
      if (shouldUpdateTime && NeedsNewTime(r->SerializedEvent)) {
        auto envelope = nlohmann::ordered_json::parse(r->SerializedEvent);
        AppInsights::UpdateTimeToNowIfNeeded(envelope);
        list += envelope.dump();
      } else {
        list += r->SerializedEvent;
      }
    }
    list += ']';
  } catch (...) {
    // One envelope that cannot be parsed fails the whole batch: nothing is posted and every id
    // comes back in failures.
    return failAll;
  }
  return [this, ids = std::move(ids), list = std::move(list), failAll] {
    BatchSendResult result;
    try {
      auto response = Post(client_, list);
      if (response.statusCode == 400) {
        // No id is listed in this case; the flag alone carries the outcome.
        result.refusedWhole = true;
        return result;
      }
      // 206 lies in the success range, so it must be handled before the path below that reports
      // every id as sent.
      if (response.statusCode == 206) {
        // A partial answer names the items it did not take, by their index in the request.
        auto answer = nlohmann::json::parse(response.body);
        std::map<size_t, int> errors;
        // An error without a status counts as 400, hence refused.
        for (const auto& e : answer.at("errors")) errors[e.at("index").get<size_t>()] = e.value("statusCode", 400);
        // Makes the list present even when no item was taken.
        result.successes.emplace();
        // With ids 7, 8, 9 and errors 503 at index 1 and 400 at index 2, 7 succeeds, 8 fails and 9
        // is refused.
        for (size_t i = 0; i < ids.size(); ++i) {
          auto it = errors.find(i);
          if (it == errors.end()) result.successes->push_back(ids[i]);
          else (IsRetriable(it->second) ? result.failures : result.refused).push_back(ids[i]);
        }
        return result;
      }
      response.EnsureSuccessStatusCode();
      result.successes = ids;
    } catch (...) {
      // Starts from a fresh result, dropping anything sorted before the exception, so no id is
      // reported twice.
      return failAll();
    }
    return result;
  };
}

}  // namespace telemetry
