#pragma once
// The xAPI sink: while the signed-in learner has an xAPI context, six playback events become
// statements about that learner and activity, each with the learner's running result of the
// launch (score, success, completion, duration), sent to the context's record store.
//
// A stored row carries its own context (record store, actor, a reference to the credentials),
// so a row waiting offline goes to the store of the learner it is about, whoever signs in later.
// The credentials themselves stay out of the telemetry database: they are kept in an owner-only
// secret file of the data folder, the row holds only a reference to them.
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/Clock.h"
#include "telemetry/BaseTelemetry.h"
#include "telemetry/SinkClient.h"
#include "telemetry/TelemetrySink.h"

namespace telemetry {

struct VerbConfiguration {
  bool Disabled = false;
  std::optional<std::string> SubstitutionVerb;
};

// The launch token's xAPI context (member names matched without regard to case).
struct xApiContext {
  std::optional<std::string> Endpoint;
  std::optional<std::string> Auth;
  nlohmann::ordered_json Actor;  // as read: {"mbox", "name"} or {"account": {"name", "homePage"}}
  std::optional<std::string> Registration;
  std::optional<std::string> ActivityId;
  std::optional<std::string> ContentToken;
  std::map<std::string, VerbConfiguration> VerbConfigurations;

  // Throws std::invalid_argument when the value is not an object.
  static xApiContext FromJson(const nlohmann::ordered_json& j);
};

struct xApiResult {
  double scaled = 0, raw = 0, min = 0, max = 0;
  bool success = false;
  bool completion = false;
  std::string response;
  std::string duration;
  nlohmann::ordered_json ToJson() const;
};

// What the result needs of the experience being played.
struct xApiPlayback {
  int starableCount = 0;
  int starSuccessThreshold = 0;
  bool finalSceneRequired = false;
  std::optional<engine::Clock::TimePoint> startDate;
};

namespace xApi {

inline constexpr const char* VerbPrefix = "http://adlnet.gov/expapi/verbs/";
inline constexpr const char* VersionHeader = "X-Experience-API-Version";
inline constexpr const char* Version = "1.0.3";

// The verb of an event name; none for the names without one.
std::optional<std::string> GetVerbFromEventName(const std::string& eventName);
// "PT{h}H{m}M{s}S" of the span from start (now when none) to now; whole days are not written.
std::string GetCurrentxAPIDuration(const std::optional<engine::Clock::TimePoint>& start);
// Updates the running result of the context's current launch and returns it. A new launch
// (another launch id or another context) starts from a fresh result. Main thread.
xApiResult UpdatexAPIResult(const xApiContext& context, const EventTelemetry& event, const std::string& duration,
                            const xApiPlayback& playback);
// The row's text for an event, or none (no verb, or a disabled one).
std::optional<std::string> BuildRow(const xApiContext& context, const EventTelemetry& event, const xApiPlayback& playback);
// The statement of a stored row (what is posted).
nlohmann::ordered_json StatementOf(const std::string& row);
// The value without its null members, at any depth except inside "extensions".
nlohmann::ordered_json WithoutNulls(const nlohmann::ordered_json& value);
// Forgets the running results (tests).
void ResetResults();

}  // namespace xApi

// Where the credentials of stored statements are kept, by reference. Any thread.
namespace xApiCredentials {
std::string Remember(const std::string& endpoint, const std::string& auth);
std::optional<std::string> Lookup(const std::string& reference);
// Forgets (in memory and in the file) every reference outside needed that was not handed out
// within the grace period (a statement may be between its build and its table).
inline constexpr std::chrono::seconds CredentialGrace{10};
void KeepOnly(const std::set<std::string>& needed, std::chrono::seconds grace = CredentialGrace);
void ResetCache();
}  // namespace xApiCredentials

// Posts statements to the record store of each row's own context. Blocking; pool threads.
class xApiTelemetrySink : public ITelemetrySink {
 public:
  bool SendSingleEvent(const SQLiteTelemetry& row, bool shouldUpdateTime) override;
  SendOutcome SendSingle(const SQLiteTelemetry& row, bool shouldUpdateTime) override;
  BatchSendResult SendEventsInBatch(const std::vector<const SQLiteTelemetry*>&, bool) override { return {}; }
  // A pass's step: one array per record store; 401, 403 and 404 refuse that store's rows.
  std::optional<BatchSendResult> SendStepTogether(const std::vector<const SQLiteTelemetry*>& rows) override;
  std::optional<PreparedBatch> PrepareStepTogether(const std::vector<const SQLiteTelemetry*>& rows) override;

 private:
  SinkClient client_;
};

}  // namespace telemetry
