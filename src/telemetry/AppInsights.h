#pragma once
// The Application Insights sink: the envelope of every item (event or exception) with its
// instrumentation key and context tags fixed when the item is tracked, and the requests to the
// ingestion endpoint's "/v2/track" (one envelope, or a JSON array of up to ten in a pass).
#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "telemetry/BaseTelemetry.h"
#include "telemetry/SinkClient.h"
#include "telemetry/TelemetrySink.h"

namespace telemetry {

// The ingestion endpoint and the two instrumentation keys (GUID texts). The build supplies the
// defaults, the settings file's "InsightsEndpoint" another endpoint; tests point them at their own
// service.
struct AppInsightsSettings {
  std::string Endpoint;
  std::string ProductionKey;
  std::string DevelopmentKey;

  static AppInsightsSettings BuildDefaults();
  static AppInsightsSettings Get();  // any thread
  static void Set(AppInsightsSettings settings);
  static void Reset();
};

namespace AppInsights {

inline constexpr const char* TrackPath = "/v2/track";
// The platform name "ai.device.type" carries on this build.
inline constexpr const char* DeviceType = "LinuxPlayer";
inline constexpr std::chrono::hours MaxEnvelopeAge{12};

// The key that applies now: the development key for the local or development host, else the
// production key.
std::string InsightsId();
// The context tags of an item, in their fixed order.
nlohmann::ordered_json ContextTags(const BaseTelemetry& item);
// The item's envelope with its key and tags: what the table stores.
nlohmann::ordered_json Envelope(const BaseTelemetry& item);
// Moves an envelope's "time" older than 12 hours to now; false when the envelope has no readable
// time (it is then left as it is).
bool UpdateTimeToNowIfNeeded(nlohmann::ordered_json& envelope);

}  // namespace AppInsights

// Posts envelopes to the configured endpoint. Blocking; pool threads.
class AppInsightsSink : public ITelemetrySink {
 public:
  bool SendSingleEvent(const SQLiteTelemetry& row, bool shouldUpdateTime) override;
  // 400: refused for good (the envelope can never be taken).
  SendOutcome SendSingle(const SQLiteTelemetry& row, bool shouldUpdateTime) override;
  // 400: the request as a whole is refused; 206: the items its errors name are refused (or, for
  // a status the endpoint may take later, failed), the others taken.
  BatchSendResult SendEventsInBatch(const std::vector<const SQLiteTelemetry*>& rows, bool shouldUpdateTime) override;
  // The array is joined when the step is read; the call sends it.
  PreparedBatch PrepareBatch(const std::vector<const SQLiteTelemetry*>& rows, bool shouldUpdateTime) override;

 private:
  SinkClient client_;
};

}  // namespace telemetry
