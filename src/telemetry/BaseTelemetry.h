#pragma once
// Telemetry items: built on the calling thread, handed to the telemetry tables, not kept.
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace telemetry {

// Text properties in insertion order (the order of every JSON form). A value may be null: its
// key is still written.
class TelemetryProperties {
 public:
  using Entry = std::pair<std::string, std::optional<std::string>>;
  // Sets the key, keeping its first position when it is already present.
  void Set(const std::string& key, std::optional<std::string> value);
  bool Contains(const std::string& key) const;
  // Absent when the key is; a present key may hold null (inner optional empty).
  std::optional<std::optional<std::string>> Find(const std::string& key) const;
  const std::vector<Entry>& Entries() const { return entries_; }
  std::vector<std::string> Keys() const;
  size_t size() const { return entries_.size(); }
  nlohmann::ordered_json ToJson() const;

 private:
  std::vector<Entry> entries_;
};

class BaseTelemetry {
 public:
  BaseTelemetry(std::optional<std::string> userId, std::optional<std::string> authenticatedDeviceId, std::string deviceId)
      : UserId(std::move(userId)), AuthenticatedDeviceId(std::move(authenticatedDeviceId)), DeviceId(std::move(deviceId)) {}
  virtual ~BaseTelemetry() = default;

  std::optional<std::string> UserId;
  std::optional<std::string> AuthenticatedDeviceId;
  std::string DeviceId;
  TelemetryProperties Properties;

  // The item's Application Insights envelope: "name", "time", "iKey" (null), "tags" (empty) and
  // "data"; the Application Insights table adds the key and the tags.
  virtual nlohmann::ordered_json ToPayload() const = 0;

 protected:
  nlohmann::ordered_json CommonPayload(const char* kind) const;
};

class EventTelemetry : public BaseTelemetry {
 public:
  EventTelemetry(std::string name, std::optional<std::string> userId, std::optional<std::string> authenticatedDeviceId,
                 std::string deviceId)
      : BaseTelemetry(std::move(userId), std::move(authenticatedDeviceId), std::move(deviceId)), Name(std::move(name)) {}
  std::string Name;
  nlohmann::ordered_json ToPayload() const override;
};

class ExceptionTelemetry : public BaseTelemetry {
 public:
  ExceptionTelemetry(std::optional<std::string> userId, std::optional<std::string> authenticatedDeviceId,
                     std::string deviceId, const std::exception& exception);
  std::string TypeName;  // the exception's demangled dynamic type
  std::string Message;
  nlohmann::ordered_json ToPayload() const override;
};

// The current UTC time as "yyyy-MM-ddTHH:mm:ss.fffffffZ" (always seven fraction digits).
std::string TelemetryTimeNow();
std::string TelemetryTime(std::int64_t unixTicks100ns);

}  // namespace telemetry
