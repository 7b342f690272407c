#include "telemetry/TelemetryTables.h"

#include <mutex>

#include "telemetry/TelemetryClient.h"

namespace telemetry {

namespace {
std::mutex g_xapiMutex;
std::function<bool()> g_xapiContext;

// The event as the real-time and xAPI stand-ins store it: its name, ids and properties.
std::string SerializeNamedEvent(const EventTelemetry& e) {
  nlohmann::ordered_json j;
  j["name"] = e.Name;
  j["userId"] = e.UserId ? nlohmann::ordered_json(*e.UserId) : nlohmann::ordered_json(nullptr);
  j["authenticatedDeviceId"] =
      e.AuthenticatedDeviceId ? nlohmann::ordered_json(*e.AuthenticatedDeviceId) : nlohmann::ordered_json(nullptr);
  j["deviceId"] = e.DeviceId;
  j["properties"] = e.Properties.ToJson();
  return j.dump();
}
}  // namespace

bool AppInsightsTelemetryTable::ShouldTrackEvent(const BaseTelemetry&) const { return true; }

std::optional<TelemetryElement> AppInsightsTelemetryTable::BuildFromEvent(const BaseTelemetry& item) const {
  TelemetryElement row;
  row.SerializedEvent = item.ToPayload().dump();
  return row;
}

bool RealTimeTelemetryTable::ShouldTrackEvent(const BaseTelemetry& item) const {
  const auto* e = dynamic_cast<const EventTelemetry*>(&item);
  return e && TelemetryClient::FilteredEvent().count(e->Name) > 0;
}

std::optional<RealTimeTelemetryElement> RealTimeTelemetryTable::BuildFromEvent(const BaseTelemetry& item) const {
  const auto* e = dynamic_cast<const EventTelemetry*>(&item);
  if (!e) return std::nullopt;
  RealTimeTelemetryElement row;
  row.SerializedEvent = SerializeNamedEvent(*e);
  return row;
}

bool LMSReportingTable::ShouldTrackEvent(const BaseTelemetry& item) const {
  const auto* e = dynamic_cast<const EventTelemetry*>(&item);
  return e && TelemetryClient::FilteredEventxAPI().count(e->Name) > 0 && HasxAPIContext();
}

std::optional<LMSReportingElement> LMSReportingTable::BuildFromEvent(const BaseTelemetry& item) const {
  const auto* e = dynamic_cast<const EventTelemetry*>(&item);
  if (!e) return std::nullopt;
  LMSReportingElement row;
  row.SerializedEvent = SerializeNamedEvent(*e);
  return row;
}

void LMSReportingTable::SetxAPIContextCheck(std::function<bool()> check) {
  std::lock_guard lock(g_xapiMutex);
  g_xapiContext = std::move(check);
}

bool LMSReportingTable::HasxAPIContext() {
  std::function<bool()> check;
  {
    std::lock_guard lock(g_xapiMutex);
    check = g_xapiContext;
  }
  return check && check();
}

}  // namespace telemetry
