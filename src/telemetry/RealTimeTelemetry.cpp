/*
 * Shapes telemetry events as JSON for the real-time service and posts them, one at a time or as a
 * batch. BuildEvent produces the event object from its properties, and ReadEvent parses and checks
 * the stored text again before it enters a batch. PrepareBatch assembles the request body at once
 * and returns a callable that does the network work and sorts the row ids by outcome;
 * SendEventsInBatch simply runs both steps in a row. Exceptions raised while sending are logged
 * and turned into failure results.
 */
#include "telemetry/RealTimeTelemetry.h"
#include "telemetry/TelemetryStore.h"

#include <cstdio>
#include <random>
#include <set>
#include <stdexcept>

#include "common/ServerUrls.h"
#include "engine/core/Log.h"
#include "engine/core/Uuid.h"
#include "engine/json/DateTime.h"
#include "identity/net/HttpClientHelpers.h"

namespace telemetry {

namespace {

nlohmann::ordered_json Text(const std::optional<std::string>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

// A missing key and a key stored without a value both give JSON null, so the member is still
// written.
nlohmann::ordered_json Property(const EventTelemetry& e, const char* key) {
  auto v = e.Properties.Find(key);
  return v ? Text(*v) : nlohmann::ordered_json(nullptr);
}

// Text made only of whitespace counts as blank, so a user id of "  " does not make an event
// authenticated.
bool IsBlank(const std::optional<std::string>& s) {
  if (!s) return true;
  for (char c : *s)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

// "timeCalled" is the UTC time of the event; it is written back as that same instant.
nlohmann::ordered_json EventTime(const EventTelemetry& e) {
  // Parsing only checks the text: the stored string itself is returned, so no reformatting can
  // alter its precision or offset. A missing or unreadable time throws, which makes BuildEvent
  // fail too.
  auto v = e.Properties.Find("timeCalled");
  if (!v || !*v) throw std::invalid_argument("The event " + e.Name + " has no timeCalled");
  auto t = engine::json::DateTime::TryParseIso(**v);
  if (!t) throw std::invalid_argument("The event " + e.Name + " has an unreadable timeCalled");
  return **v;
}

const char* kTrackMembers[] = {"topicId",  "topicType", "worldId",        "fromWorld", "data",
                               "heatmap",  "sampling",  "experienceName", "step"};

}  // namespace

nlohmann::ordered_json RealTime::GetEventContext(const EventTelemetry& e) {
  nlohmann::ordered_json c;
  c["AuthId"] = Text(e.UserId);
  c["AnonId"] = e.DeviceId;
  c["AuthenticatedDeviceId"] = Text(e.AuthenticatedDeviceId);
  c["DeviceId"] = e.DeviceId;
  c["IsAuthenticated"] = !IsBlank(e.UserId);
  return c;
}

nlohmann::ordered_json RealTime::BuildEvent(const EventTelemetry& e) {
  nlohmann::ordered_json out;
  out["EventName"] = e.Name;
  out["EventContext"] = GetEventContext(e);
  nlohmann::ordered_json data;
  data["eventTime"] = EventTime(e);
  data["experienceId"] = Property(e, "experienceId");
  data["launchId"] = Property(e, "launchId");
  if (e.Name == RegistrationEventName) {
    data["registrationType"] = Property(e, "registrationType");
    auto raw = e.Properties.Find("registrationData");
    // The property holds JSON text, which is unpacked here into a nested object. No value leaves
    // null; {"a":"x","b":null} is accepted, while {"a":1} or an array throws.
    nlohmann::ordered_json fields = nullptr;
    if (raw && *raw) {
      fields = nlohmann::ordered_json::parse(**raw);
      if (!fields.is_object()) throw std::invalid_argument("registrationData is not a JSON object");
      for (const auto& [k, v] : fields.items())
        if (!v.is_string() && !v.is_null()) throw std::invalid_argument("registrationData holds a value that is not text");
    }
    data["registrationData"] = std::move(fields);
  } else {
    // Each listed key is written even when the event lacks it, with null as its value.
    for (const char* key : kTrackMembers) data[key] = Property(e, key);
  }
  out["EventData"] = std::move(data);
  return out;
}

// Throws on malformed JSON or when the name, context or data has the wrong type. Members inside
// EventData are not checked.
nlohmann::ordered_json RealTime::ReadEvent(const std::string& serialized) {
  auto in = nlohmann::ordered_json::parse(serialized);
  if (!in.is_object() || !in.contains("EventName") || !in["EventName"].is_string() || !in.contains("EventContext") ||
      !in["EventContext"].is_object() || !in.contains("EventData") || !in["EventData"].is_object())
    throw std::invalid_argument("not a real-time event");
  // IsAuthenticated is computed, never read back.
  auto& c = in["EventContext"];
  // An AuthId that is absent or not a string leaves this empty, and the event is then marked as
  // not authenticated.
  std::optional<std::string> auth;
  if (c.contains("AuthId") && c["AuthId"].is_string()) auth = c["AuthId"].get<std::string>();
  c["IsAuthenticated"] = !IsBlank(auth);
  return in;
}

std::string RealTime::NewGuid() { return engine::NewUuid(); }

bool RealTimeTelemetrySink::SendSingleEvent(const SQLiteTelemetry& row, bool shouldUpdateTime) {
  // Refused and Failed both become false here; a caller that must tell them apart needs
  // SendSingle.
  return SendSingle(row, shouldUpdateTime) == SendOutcome::Sent;
}

SendOutcome RealTimeTelemetrySink::SendSingle(const SQLiteTelemetry& row, bool) {
  if (row.SerializedEvent.empty()) return SendOutcome::Sent;  // nothing to send
  try {
    // Kept inside the try so that an exception raised for being offline ends as Failed, not in the
    // caller.
    identity::HttpClientHelpers::ThrowIfOffline();
    auto client = client_.Get();
    auto response = identity::HttpClientHelpers::SendJson(
        client, identity::ServerUrls::GetUrl(identity::ApiUrl::TrackTelemetry), row.SerializedEvent, {}, false,
        TelemetryStore::ExitToken());
    // The service can never take an event it answers 400 to.
    if (response.statusCode == 400) {
      engine::Log::Error("The telemetry service refused an event: {}", response.body.substr(0, 500));
      return SendOutcome::Refused;
    }
    // Must come after the 400 test, because an exception here is reported as Failed and the
    // refusal would be lost.
    response.EnsureSuccessStatusCode();
    return SendOutcome::Sent;
  } catch (const std::exception& e) {
    engine::Log::Error("Could not send telemetry event: {}", e.what());
    return SendOutcome::Failed;
  }
}

BatchSendResult RealTimeTelemetrySink::SendEventsInBatch(const std::vector<const SQLiteTelemetry*>& rows, bool update) {
  return PrepareBatch(rows, update)();
}

// The returned callable keeps this sink and the row pointers, not copies of the rows, so both must
// outlive its run: the failure path reads the row ids again.
PreparedBatch RealTimeTelemetrySink::PrepareBatch(const std::vector<const SQLiteTelemetry*>& rows, bool) {
  // Nothing was taken; the refused rows stay refused.
  auto failAll = [](const std::vector<const SQLiteTelemetry*>& all, BatchSendResult& result) {
    std::set<std::int64_t> refused(result.refused.begin(), result.refused.end());
    // An empty list that is present means no event was taken. It differs from a list without a
    // value, which goes with a batch refused as a whole.
    result.successes.emplace();
    result.successes->clear();
    result.failures.clear();
    for (const auto* r : all)
      if (!refused.count(r->Id.value_or(-1))) result.failures.push_back(r->Id.value_or(-1));
  };
  BatchSendResult result;
  std::string batch = "[";
  std::vector<std::string> guids;
  std::vector<std::int64_t> sent;  // the ids of the events in the batch, in its order
  try {
    for (const auto* r : rows) {
      nlohmann::ordered_json event;
      try {
        event = RealTime::ReadEvent(r->SerializedEvent);
      } catch (const std::exception& e) {
        // A row that is no event would fail every batch it is in, for ever.
        engine::Log::Error("A stored real-time event cannot be read: {}", e.what());
        // The row is left out of the body but its id stays in the result, whatever happens to the
        // rest of the batch.
        result.refused.push_back(r->Id.value_or(-1));
        continue;
      }
      // guids and sent grow together, and only for readable rows, so one index pairs a guid with
      // its row id. With rows 7, 8 and 9 where 7 is unreadable, sent is {8, 9} and guids[0]
      // belongs to 8.
      guids.push_back(RealTime::NewGuid());
      sent.push_back(r->Id.value_or(-1));
      // Testing the text rather than the row index avoids a leading comma when the first rows were
      // skipped.
      if (batch.size() > 1) batch += ',';
      batch += "{\"Item1\":\"" + guids.back() + "\",\"Item2\":" + event.dump() + "}";
    }
    batch += ']';
  } catch (const std::exception& e) {
    engine::Log::Warning("Real-time telemetry batch failed: {}", e.what());
    failAll(rows, result);
    // The failure is already settled, so this callable only hands back the result and makes no
    // request.
    return [result] { return result; };
  }
  return [this, rows, failAll, result = std::move(result), batch = std::move(batch), guids = std::move(guids),
          sent = std::move(sent)]() mutable {
    try {
      result.successes.emplace();
      // With no readable row there is nothing to post; the result carries just the refused ids.
      if (sent.empty()) return result;
      identity::HttpClientHelpers::ThrowIfOffline();
      auto client = client_.Get();
      auto response = identity::HttpClientHelpers::SendJson(
          client, identity::ServerUrls::GetUrl(identity::ApiUrl::BatchTrackTelemery), batch, {}, false,
          TelemetryStore::ExitToken());
      if (response.statusCode == 400) {
        // One event the service cannot take spoils the batch: the table sends each on its own.
        result.successes.reset();
        // No failures are listed in this case: the flag and the absent success list speak for the
        // whole batch.
        result.refusedWhole = true;
        return result;
      }
      response.EnsureSuccessStatusCode();
      auto answer = nlohmann::json::parse(response.body);
      const auto& results = answer.at("results");
      if (!results.is_object()) throw std::invalid_argument("the answer's results is not an object");
      // The answer is looked up by guid, so its order does not matter. If sent is {8, 9} and
      // results holds true for the first guid and nothing for the second, 8 is a success and 9 a
      // failure; a value that is not a boolean also counts as failure.
      for (size_t i = 0; i < sent.size(); ++i) {
        auto it = results.find(guids[i]);
        const bool ok = it != results.end() && it->is_boolean() && it->get<bool>();
        (ok ? *result.successes : result.failures).push_back(sent[i]);
      }
    } catch (const std::exception& e) {
      engine::Log::Warning("Real-time telemetry batch failed: {}", e.what());
      // Also reached when the answer cannot be parsed or has no results object; lists filled so
      // far are cleared and the rows not refused become failures.
      failAll(rows, result);
    }
    return result;
  };
}

}  // namespace telemetry
