#pragma once
// The real-time sink: each playback event of TelemetryClient::FilteredEvent rebuilt as a
// structured event (name, identity context, data record), posted one at a time to the track
// address or, in a pass, as a batch of (GUID, event) pairs whose answer accepts each GUID.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "telemetry/BaseTelemetry.h"
#include "telemetry/SinkClient.h"
#include "telemetry/TelemetrySink.h"

namespace telemetry::RealTime {

inline constexpr const char* RegistrationEventName = "Launch_RegisterV2";

// "EventContext" of an event.
nlohmann::ordered_json GetEventContext(const EventTelemetry& e);
// The event as the real-time table stores it; throws when the event has no "timeCalled" (or,
// for a registration, "registrationData" is not a JSON object of texts).
nlohmann::ordered_json BuildEvent(const EventTelemetry& e);
// A stored event read back and written afresh (the batch's "Item2"); throws when it cannot be read.
nlohmann::ordered_json ReadEvent(const std::string& serialized);
// A random GUID, 8-4-4-4-12 lowercase hexadecimal.
std::string NewGuid();

}  // namespace telemetry::RealTime

namespace telemetry {

// Posts to the configured host's track and batch addresses. Blocking; pool threads.
class RealTimeTelemetrySink : public ITelemetrySink {
 public:
  bool SendSingleEvent(const SQLiteTelemetry& row, bool shouldUpdateTime) override;
  // 400: refused for good.
  SendOutcome SendSingle(const SQLiteTelemetry& row, bool shouldUpdateTime) override;
  // 400: the batch as a whole is refused (the table sends each event on its own).
  BatchSendResult SendEventsInBatch(const std::vector<const SQLiteTelemetry*>& rows, bool shouldUpdateTime) override;
  // Reads and writes the events afresh now; the request goes when the answer is called.
  PreparedBatch PrepareBatch(const std::vector<const SQLiteTelemetry*>& rows, bool shouldUpdateTime) override;

 private:
  SinkClient client_;
};

}  // namespace telemetry
