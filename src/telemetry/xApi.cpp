/*
 * Turns playback events into xAPI statements and posts stored ones to their record store. BuildRow
 * first updates the running result of the launch, then picks the verb and writes a row with the
 * statement and its own delivery context. The authorization is swapped for a reference by
 * Remember, and SendSingle turns it back with Lookup just before posting. The running result and
 * the credential cache are process-wide, each under its own mutex.
 */
#include "telemetry/xApi.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/platform/DataFolder.h"
#include "engine/platform/SecretStore.h"
#include "identity/Cryptor.h"
#include "identity/net/HttpClientHelpers.h"
#include "telemetry/ErrorManager.h"

namespace telemetry {

namespace {

std::string Lower(std::string s) {
  // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
  // above 127 can be as plain char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The member of j whose name matches key in any case; null when none.
const nlohmann::ordered_json* Member(const nlohmann::ordered_json& j, const std::string& key) {
  if (!j.is_object()) return nullptr;
  if (auto it = j.find(key); it != j.end()) return &*it;
  // Reached only when the exact name is absent, so an exact match wins over one that differs in
  // case. Among several of the latter the first in document order is taken. The returned pointer
  // is into j and lives no longer than it.
  const std::string want = Lower(key);
  for (auto it = j.begin(); it != j.end(); ++it)
    if (Lower(it.key()) == want) return &*it;
  return nullptr;
}

// Absent and null both give none. Other non-text values are kept as their JSON text, so a number
// 42 becomes "42".
std::optional<std::string> TextMember(const nlohmann::ordered_json& j, const std::string& key) {
  const auto* m = Member(j, key);
  if (!m || m->is_null()) return std::nullopt;
  if (m->is_string()) return m->get<std::string>();
  return m->dump();
}

nlohmann::ordered_json Text(const std::optional<std::string>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

// The running result of one launch of one context.
struct Running {
  std::string key;
  xApiResult result;
};
std::mutex g_resultMutex;
std::optional<Running> g_running;

// Identifies one launch of one learner's activity. The line breaks keep neighbouring parts from
// running together, and a missing launchId counts as empty, so such events share one result as
// long as the context is the same.
std::string LaunchKey(const xApiContext& c, const EventTelemetry& e) {
  auto launch = e.Properties.Find("launchId");
  return c.Endpoint.value_or("") + "\n" + c.Registration.value_or("") + "\n" + c.ActivityId.value_or("") + "\n" +
         c.Actor.dump() + "\n" + (launch && *launch ? **launch : std::string());
}

}  // namespace

// Members that are missing stay at their defaults; only a value that is not an object throws.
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
      // Only a real JSON boolean counts: the text "true" leaves the verb enabled.
      if (const auto* d = Member(*it, "Disabled"); d && d->is_boolean()) v.Disabled = d->get<bool>();
      v.SubstitutionVerb = TextMember(*it, "SubstitutionVerb");
      // Keyed by the name as written, which BuildRow compares exactly with the verb of the event.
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

// A start in the future counts as zero. 3725 seconds give PT1H2M5S, and 90061 seconds (a day, an
// hour, a minute and a second) give PT1H1M1S.
std::string xApi::GetCurrentxAPIDuration(const std::optional<engine::Clock::TimePoint>& start) {
  const auto now = engine::Clock::UtcNow();
  auto span = std::chrono::duration_cast<std::chrono::seconds>(now - start.value_or(now)).count();
  if (span < 0) span = 0;
  const long long hours = (span / 3600) % 24, minutes = (span / 60) % 60, seconds = span % 60;
  return "PT" + std::to_string(hours) + "H" + std::to_string(minutes) + "M" + std::to_string(seconds) + "S";
}

// Returns a copy taken under the lock, so later events do not change a statement already being
// built. Only one launch is remembered: going back to an earlier one starts it afresh.
xApiResult xApi::UpdatexAPIResult(const xApiContext& context, const EventTelemetry& event, const std::string& duration,
                                  const xApiPlayback& playback) {
  std::lock_guard lock(g_resultMutex);
  const std::string key = LaunchKey(context, event);
  // Each launch starts from a fresh result: a result carried over from an earlier launch would
  // count its stars again (raw above max, scaled above 1).
  if (!g_running || g_running->key != key) {
    Running r;
    r.key = key;
    if (playback.starableCount != 0) {
      r.result.max = playback.starableCount;
    } else {
      // With no stars to win the score is full from the start, and the cap on raw below keeps it
      // at 1 of 1.
      r.result.max = r.result.raw = r.result.scaled = 1;
    }
    g_running = std::move(r);
  }
  xApiResult& res = g_running->result;
  res.duration = duration;
  const std::string& name = event.Name;
  if (name == "Launch_CloseSession") {
    // Closing completes the experience only when it asks for neither a number of stars nor a final
    // scene; otherwise completion keeps its earlier value.
    if (playback.starSuccessThreshold == 0 && !playback.finalSceneRequired) res.completion = true;
  } else if (name == "Launch_Failure") {
    res.completion = true;
  } else if (name == "Launch_Success") {
    res.success = res.completion = true;
  } else if (name == "Launch_WinStar") {
    // With 4 stars the third win gives raw 3 and scaled 0.75. The cap keeps a fifth win at 4 and
    // 1.0.
    res.raw = std::min(res.raw + 1, res.max);
    res.scaled = res.max == 0 ? 0 : std::clamp(res.raw / res.max, -1.0, 1.0);
  }
  return res;
}

std::optional<std::string> xApi::BuildRow(const xApiContext& context, const EventTelemetry& event,
                                          const xApiPlayback& playback) {
  // Runs before the verb is checked, so a star still counts in later statements when its own
  // "scored" verb is disabled.
  auto result = UpdatexAPIResult(context, event, GetCurrentxAPIDuration(playback.startDate), playback);
  auto verb = GetVerbFromEventName(event.Name);
  if (!verb) return std::nullopt;
  if (auto it = context.VerbConfigurations.find(*verb); it != context.VerbConfigurations.end()) {
    if (it->second.Disabled) return std::nullopt;
    // Replaced after the lookup, so settings are found under the original verb while both id and
    // display carry the substitute.
    if (it->second.SubstitutionVerb) verb = *it->second.SubstitutionVerb;
  }
  nlohmann::ordered_json statement;
  statement["actor"] = context.Actor;
  statement["verb"] = {{"id", std::string(VerbPrefix) + *verb}, {"display", {{"en-US", *verb}}}};
  statement["object"] = {{"id", Text(context.ActivityId)}, {"objectType", "Activity"}};
  statement["result"] = result.ToJson();
  statement["context"] = {{"registration", Text(context.Registration)}};
  nlohmann::ordered_json row;
  nlohmann::ordered_json store;
  store["Endpoint"] = Text(context.Endpoint);
  // Reached only for events that get a row, so a disabled verb stores no credentials. Without an
  // authorization the reference is null, and SendSingle will refuse the row.
  store["Credentials"] =
      context.Auth ? nlohmann::ordered_json(xApiCredentials::Remember(context.Endpoint.value_or(""), *context.Auth))
                   : nlohmann::ordered_json(nullptr);
  row["context"] = std::move(store);
  row["statement"] = std::move(statement);
  return row.dump();
}

// Throws when the row is not JSON or has no statement.
nlohmann::ordered_json xApi::StatementOf(const std::string& row) {
  return nlohmann::ordered_json::parse(row).at("statement");
}

void xApi::ResetResults() {
  std::lock_guard lock(g_resultMutex);
  g_running.reset();
}

// --- Credentials -------------------------------------------------------------------------------

namespace {
// Guards the cache, the store and its path.
std::mutex g_credMutex;
std::map<std::string, std::string> g_credCache;
std::unique_ptr<engine::SecretStore> g_credStore;
std::filesystem::path g_credPath;

// Call with g_credMutex held. The store is opened on first use and reopened when the data folder
// has moved. Null means the disk cannot be used, and callers then go on with the memory cache
// alone.
engine::SecretStore* CredentialStore() {
  try {
    auto path = engine::DataFolder::Path() / "xapi-credentials.json";
    if (!g_credStore || g_credPath != path) {
      engine::DataFolder::EnsureExists();
      g_credStore = std::make_unique<engine::SecretStore>(path);
      g_credPath = path;
    }
    return g_credStore.get();
  } catch (const std::exception& e) {
    engine::Log::Warning("The xAPI credentials cannot be kept on disk: {}", e.what());
    return nullptr;
  }
}
}  // namespace

std::string xApiCredentials::Remember(const std::string& endpoint, const std::string& auth) {
  // The line break separates the two parts, so that "a" with "bc" and "ab" with "c" do not hash
  // the same text.
  const std::string ref = identity::Cryptor::Hash(endpoint + "\n" + auth);
  std::lock_guard lock(g_credMutex);
  if (g_credCache.count(ref)) return ref;
  // Cached before the file is tried, so statements of this run can be sent even when writing
  // fails.
  g_credCache[ref] = auth;
  if (auto* store = CredentialStore()) {
    try {
      if (store->Get(ref) != auth) store->Set(ref, auth);
    } catch (const std::exception& e) {
      engine::Log::Warning("The xAPI credentials cannot be kept on disk: {}", e.what());
    }
  }
  return ref;
}

// The file is what lets a row stored in an earlier run find its credentials; a hit is cached so
// the next row skips the file.
std::optional<std::string> xApiCredentials::Lookup(const std::string& reference) {
  std::lock_guard lock(g_credMutex);
  if (auto it = g_credCache.find(reference); it != g_credCache.end()) return it->second;
  if (auto* store = CredentialStore())
    if (auto v = store->Get(reference)) {
      g_credCache[reference] = *v;
      return v;
    }
  return std::nullopt;
}

// Clears memory only. The file stays, and the next use opens it again and can still find the
// references.
void xApiCredentials::ResetCache() {
  std::lock_guard lock(g_credMutex);
  g_credCache.clear();
  g_credStore.reset();
  g_credPath.clear();
}

// --- Sending -----------------------------------------------------------------------------------

bool xApiTelemetrySink::SendSingleEvent(const SQLiteTelemetry& row, bool shouldUpdateTime) {
  // Refused and Failed both become false here; callers that must tell them apart need SendSingle.
  return SendSingle(row, shouldUpdateTime) == SendOutcome::Sent;
}

SendOutcome xApiTelemetrySink::SendSingle(const SQLiteTelemetry& row, bool) {
  // Rows that can never be delivered as they stand are refused (set aside and reported once by
  // the table) rather than retried at every pass ahead of every later row.
  std::string url, body;
  identity::HeaderList headers;
  // The two try blocks separate the outcomes: whatever fails while the request is prepared is
  // Refused, while an exception during sending is Failed.
  try {
    auto j = nlohmann::ordered_json::parse(row.SerializedEvent);
    const auto& context = j.at("context");
    body = j.at("statement").dump();
    if (!context.at("Endpoint").is_string() || !context.at("Credentials").is_string())
      throw std::invalid_argument("the statement's record store or credentials are missing");
    auto auth = xApiCredentials::Lookup(context["Credentials"].get<std::string>());
    if (!auth) throw std::invalid_argument("the statement's credentials are no longer known");
    // Keeps the scheme and the first word after it: "Basic abc def" is sent as "Basic abc". A
    // value without a space is refused.
    const auto space = auth->find(' ');
    if (space == std::string::npos) throw std::invalid_argument("the xAPI authorization has no scheme");
    const std::string scheme = auth->substr(0, space);
    std::string parameter = auth->substr(space + 1);
    if (auto next = parameter.find(' '); next != std::string::npos) parameter.resize(next);
    // Nothing is inserted between the two parts, so the endpoint must end with its own slash.
    url = context["Endpoint"].get<std::string>() + "statements";
    headers = {{"Authorization", scheme + " " + parameter}, {xApi::VersionHeader, xApi::Version}};
  } catch (const std::exception& e) {
    engine::Log::Error("An xAPI statement cannot be sent: {}", e.what());
    return SendOutcome::Refused;
  }
  try {
    // Being offline throws into the handler below and so counts as Failed, not Refused.
    identity::HttpClientHelpers::ThrowIfOffline();
    auto client = client_.Get();
    auto response = identity::HttpClientHelpers::SendJson(client, url, body, headers, false);
    // A 400 is about the statement itself, so repeating it would not help. Other error statuses,
    // such as 503, throw below and give Failed.
    if (response.statusCode == 400) {
      engine::Log::Error("The record store refused an xAPI statement: {}", response.body.substr(0, 500));
      return SendOutcome::Refused;
    }
    response.EnsureSuccessStatusCode();
    return SendOutcome::Sent;
  } catch (const std::exception& e) {
    ErrorManager::Report(e, std::string("Could not send xAPI event"));
    return SendOutcome::Failed;
  }
}

}  // namespace telemetry
