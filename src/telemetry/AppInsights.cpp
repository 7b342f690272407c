#include "telemetry/AppInsights.h"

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
std::optional<AppInsightsSettings> g_settings;

std::string TrackUrl() {
  std::string endpoint = AppInsightsSettings::Get().Endpoint;
  while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
  return endpoint + AppInsights::TrackPath;
}

void Post(SinkClient& client, const std::string& body) {
  identity::HttpClientHelpers::ThrowIfOffline();
  identity::HttpClientHelpers::SendJson(client.Get(), TrackUrl(), body);
}
}  // namespace

AppInsightsSettings AppInsightsSettings::BuildDefaults() {
  return {MORVEL_APPINSIGHTS_ENDPOINT, MORVEL_APPINSIGHTS_PRODUCTION_KEY, MORVEL_APPINSIGHTS_DEVELOPMENT_KEY};
}

AppInsightsSettings AppInsightsSettings::Get() {
  std::lock_guard lock(g_m);
  return g_settings ? *g_settings : BuildDefaults();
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
  tags["ai.device.model"] = item.Properties.Find("deviceModel").value_or(std::nullopt).value_or("");
  tags["ai.device.id"] = item.DeviceId;
  auto operation = item.Properties.Find("operationId");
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
  try {
    std::string body = row.SerializedEvent;
    if (shouldUpdateTime) {
      auto envelope = nlohmann::ordered_json::parse(body);
      AppInsights::UpdateTimeToNowIfNeeded(envelope);
      body = envelope.dump();
    }
    Post(client_, body);
    return true;
  } catch (...) {
    return false;
  }
}

BatchSendResult AppInsightsSink::SendEventsInBatch(const std::vector<const SQLiteTelemetry*>& rows,
                                                  bool shouldUpdateTime) {
  BatchSendResult result;
  try {
    auto list = nlohmann::ordered_json::array();
    for (const auto* r : rows) {
      auto envelope = nlohmann::ordered_json::parse(r->SerializedEvent);
      if (shouldUpdateTime) AppInsights::UpdateTimeToNowIfNeeded(envelope);
      list.push_back(std::move(envelope));
    }
    Post(client_, list.dump());
    result.successes.emplace();
    for (const auto* r : rows) result.successes->push_back(r->Id.value_or(-1));
  } catch (...) {
    result.successes.reset();
    for (const auto* r : rows) result.failures.push_back(r->Id.value_or(-1));
  }
  return result;
}

}  // namespace telemetry
