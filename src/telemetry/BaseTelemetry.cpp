/*
 * Builds telemetry items and turns them into Application Insights payloads. An item carries ids
 * and a property list; its ToPayload starts from the shared envelope of CommonPayload, adds a
 * typed data block and converts the properties to JSON in their insertion order. Time stamps come
 * from TelemetryTimeNow, which reads the engine clock and formats it through TelemetryTime.
 * Payloads are made afresh on each call, so the envelope's time is that of the ToPayload call, not
 * of the item's construction.
 */
#include "telemetry/BaseTelemetry.h"

#include <cstdio>

#include "engine/core/Clock.h"
#include "engine/json/DateTime.h"
#include "telemetry/TelemetryClient.h"

namespace telemetry {

void TelemetryProperties::Set(const std::string& key, std::optional<std::string> value) {
  // A linear scan keeps keys unique without a second index; a new key goes to the end.
  for (auto& e : entries_)
    if (e.first == key) {
      e.second = std::move(value);
      return;
    }
  entries_.emplace_back(key, std::move(value));
}

// A key that holds null still counts as contained, because only the outer optional is tested.
bool TelemetryProperties::Contains(const std::string& key) const { return Find(key).has_value(); }

std::optional<std::optional<std::string>> TelemetryProperties::Find(const std::string& key) const {
  for (const auto& e : entries_)
    if (e.first == key) return e.second;
  return std::nullopt;
}

std::vector<std::string> TelemetryProperties::Keys() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.first);
  return out;
}

nlohmann::ordered_json TelemetryProperties::ToJson() const {
  auto out = nlohmann::ordered_json::object();
  for (const auto& [k, v] : entries_) out[k] = v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
  return out;
}

nlohmann::ordered_json BaseTelemetry::CommonPayload(const char* kind) const {
  // The envelope without its key and tags, which the Application Insights table adds.
  nlohmann::ordered_json j;
  j["name"] = kind;
  j["time"] = TelemetryTimeNow();
  j["iKey"] = nullptr;
  j["tags"] = nlohmann::ordered_json::object();
  return j;
}

nlohmann::ordered_json EventTelemetry::ToPayload() const {
  auto j = CommonPayload("EventData");
  nlohmann::ordered_json base;
  base["name"] = Name;
  base["properties"] = Properties.ToJson();
  // Each inner pair starts with a string, so the JSON library reads the braces as an object rather
  // than as an array of arrays.
  j["data"] = {{"baseType", "EventData"}, {"baseData", std::move(base)}};
  return j;
}

ExceptionTelemetry::ExceptionTelemetry(std::optional<std::string> userId, std::optional<std::string> authenticatedDeviceId,
                                       std::string deviceId, const std::exception& exception)
    : BaseTelemetry(std::move(userId), std::move(authenticatedDeviceId), std::move(deviceId)),
      TypeName(TelemetryClient::TypeName(exception)),
      Message(exception.what()) {}

nlohmann::ordered_json ExceptionTelemetry::ToPayload() const {
  auto j = CommonPayload("ExceptionData");
  // C++ exceptions carry no stack frames: the details hold message and type name only.
  nlohmann::ordered_json details;
  details["message"] = Message;
  details["typeName"] = TypeName;
  details["hasFullStack"] = false;
  details["parsedStack"] = nullptr;
  nlohmann::ordered_json base;
  base["exceptions"] = nlohmann::ordered_json::array({std::move(details)});
  base["properties"] = Properties.ToJson();
  j["data"] = {{"baseType", "ExceptionData"}, {"baseData", std::move(base)}};
  return j;
}

std::string TelemetryTime(std::int64_t unixTicks100ns) {
  using engine::json::DateTime;
  DateTime t(DateTime::UnixEpochTicks + unixTicks100ns, engine::json::DateTimeKind::Utc);
  char buf[48];
  // The fraction is padded to seven digits: a remainder of 5000 ticks prints as .0005000.
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%07dZ", t.Year(), t.Month(), t.Day(), t.Hour(),
                        t.Minute(), t.Second(), static_cast<int>(t.Ticks() % DateTime::TicksPerSecond));
  return std::string(buf, static_cast<size_t>(n));
}

std::string TelemetryTimeNow() {
  auto since = engine::Clock::UtcNow().time_since_epoch();
  // The cast goes to whole 100 ns ticks and drops the rest: 1.23456789 s gives 12345678.
  return TelemetryTime(std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>>(since).count());
}

}  // namespace telemetry
