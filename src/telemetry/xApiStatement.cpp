// The statement builder: the launch token's context, the verb of an event and the statement row
// as it is stored.
#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "engine/core/Uuid.h"
#include "telemetry/xApi.h"

namespace telemetry {

namespace {

std::string Lower(std::string s) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The member of j whose name matches key in any case; null when none.
const nlohmann::ordered_json* Member(const nlohmann::ordered_json& j, const std::string& key) {
  if (!j.is_object()) return nullptr;
  // An exact match wins over one in another case; failing that, the first match in document order
  // is taken. The pointer returned points into j and lives no longer than it.
  if (auto it = j.find(key); it != j.end()) return &*it;
  const std::string want = Lower(key);
  for (auto it = j.begin(); it != j.end(); ++it)
    if (Lower(it.key()) == want) return &*it;
  return nullptr;
}

// An absent member and a null one both give no value. Anything else that is not a string is kept
// as its JSON text, so 42 becomes "42".
std::optional<std::string> TextMember(const nlohmann::ordered_json& j, const std::string& key) {
  const auto* m = Member(j, key);
  if (!m || m->is_null()) return std::nullopt;
  if (m->is_string()) return m->get<std::string>();
  return m->dump();
}

nlohmann::ordered_json Text(const std::optional<std::string>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

}  // namespace

// Throws only when j itself is not an object; absent members leave their fields unset. Member
// names match in any case.
xApiContext xApiContext::FromJson(const nlohmann::ordered_json& j) {
  if (!j.is_object()) throw std::invalid_argument("An xAPI context is a JSON object");
  xApiContext c;
  c.Endpoint = TextMember(j, "Endpoint");
  c.Auth = TextMember(j, "Auth");
  if (const auto* a = Member(j, "Actor")) c.Actor = *a;
  c.Registration = TextMember(j, "Registration");
  c.ActivityId = TextMember(j, "ActivityId");
  c.ContentToken = TextMember(j, "ContentToken");
  if (const auto* verbs = Member(j, "VerbConfigurations"); verbs && verbs->is_object()) {
    for (auto it = verbs->begin(); it != verbs->end(); ++it) {
      VerbConfiguration v;
      if (const auto* d = Member(*it, "Disabled"); d && d->is_boolean()) v.Disabled = d->get<bool>();
      v.SubstitutionVerb = TextMember(*it, "SubstitutionVerb");
      // The key keeps its case here, and BuildRow looks it up exactly, so "Scored" would not
      // configure the verb "scored".
      c.VerbConfigurations[it.key()] = v;
    }
  }
  return c;
}

nlohmann::ordered_json xApiResult::ToJson() const {
  nlohmann::ordered_json j;
  j["score"] = {{"scaled", scaled}, {"raw", raw}, {"min", min}, {"max", max}};
  j["success"] = success;
  j["completion"] = completion;
  j["response"] = response;
  j["duration"] = duration;
  return j;
}

std::optional<std::string> xApi::GetVerbFromEventName(const std::string& name) {
  static const std::map<std::string, std::string> verbs = {
      {"Launch_CloseSession", "completed"}, {"Launch_StartExperience", "attended"}, {"Launch_Failure", "failed"},
      {"Launch_Success", "passed"},         {"Launch_WinStar", "scored"},           {"Launch_DurationUpdate", "durationupdate"}};
  auto it = verbs.find(name);
  if (it == verbs.end()) return std::nullopt;
  return it->second;
}

// A missing start counts as now and gives PT0H0M0S, as does a start in the future. A span of 3725
// seconds gives PT1H2M5S.
std::string xApi::GetCurrentxAPIDuration(const std::optional<engine::Clock::TimePoint>& start) {
  const auto now = engine::Clock::UtcNow();
  auto span = std::chrono::duration_cast<std::chrono::seconds>(now - start.value_or(now)).count();
  if (span < 0) span = 0;
  const long long hours = (span / 3600) % 24, minutes = (span / 60) % 60, seconds = span % 60;
  return "PT" + std::to_string(hours) + "H" + std::to_string(minutes) + "M" + std::to_string(seconds) + "S";
}

// Returns the row's JSON text, or no value when the event has no verb or its verb is disabled.
std::optional<std::string> xApi::BuildRow(const xApiContext& context, const EventTelemetry& event,
                                          const xApiPlayback& playback) {
  // Comes before the verb checks because it also advances the launch's running result: a star won
  // while "scored" is disabled still counts in later statements.
  auto result = UpdatexAPIResult(context, event, GetCurrentxAPIDuration(playback.startDate), playback);
  auto verb = GetVerbFromEventName(event.Name);
  if (!verb) return std::nullopt;
  // The configuration is found by the event's own verb. A substitute is used as it stands, without
  // a lookup of its own.
  if (auto it = context.VerbConfigurations.find(*verb); it != context.VerbConfigurations.end()) {
    if (it->second.Disabled) return std::nullopt;
    if (it->second.SubstitutionVerb) verb = *it->second.SubstitutionVerb;
  }
  // A record store refuses null members: a member without a value is left out. The id is made
  // here, so a statement sent again (after a kill, or an answer lost at exit) is the same
  // statement; the timestamp is when the learner did it, not when it is sent.
  nlohmann::ordered_json statement;
  statement["id"] = engine::NewUuid();
  statement["actor"] = WithoutNulls(context.Actor);
  statement["verb"] = {{"id", std::string(VerbPrefix) + *verb}, {"display", {{"en-US", *verb}}}};
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  if (context.ActivityId) object["id"] = *context.ActivityId;
  object["objectType"] = "Activity";
  statement["object"] = std::move(object);
  statement["result"] = result.ToJson();
  if (context.Registration) statement["context"] = {{"registration", *context.Registration}};
  auto when = event.Properties.Find("timeCalled");
  statement["timestamp"] = when && *when ? **when : TelemetryTimeNow();
  nlohmann::ordered_json row;
  nlohmann::ordered_json store;
  store["Endpoint"] = Text(context.Endpoint);
  // The row gets a reference in place of the authorization text. Remember also stamps its use
  // time, which protects the credentials from KeepOnly until this row can be counted among those
  // that need them.
  store["Credentials"] =
      context.Auth ? nlohmann::ordered_json(xApiCredentials::Remember(context.Endpoint.value_or(""), *context.Auth))
                   : nlohmann::ordered_json(nullptr);
  row["context"] = std::move(store);
  // The statement must stay the last member, after the context: the sender cuts its text out of
  // the row from the last "statement" key to the closing brace, and ordered_json writes members in
  // insertion order.
  row["statement"] = std::move(statement);
  return row.dump();
}

// Throws when the row is not JSON or has no statement.
nlohmann::ordered_json xApi::StatementOf(const std::string& row) {
  return nlohmann::ordered_json::parse(row).at("statement");
}

// Works recursively on a copy. Objects emptied on the way are kept: {"a":{"b":null},"c":[1,null]}
// becomes {"a":{},"c":[1]}. A null passed in at the top level comes back as null, since only
// members and elements are dropped.
nlohmann::ordered_json xApi::WithoutNulls(const nlohmann::ordered_json& value) {
  if (value.is_object()) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (it->is_null()) continue;
      // Extensions hold what their owner defines, nulls included.
      out[it.key()] = it.key() == "extensions" ? *it : WithoutNulls(*it);
    }
    return out;
  }
  if (value.is_array()) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& v : value)
      if (!v.is_null()) out.push_back(WithoutNulls(v));
    return out;
  }
  return value;
}

}  // namespace telemetry
