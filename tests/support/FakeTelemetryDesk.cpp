/*
 * Plays the receiving end of three kinds of telemetry: envelopes, real-time events and xAPI
 * statements for named record stores. Handle picks the kind by path, parses the body once and
 * checks the items with the ...Problem templates, which return the first problem found or nothing
 * when the item is sound. Accepted items are kept as raw text and become nlohmann values only when
 * a test asks for them through Envelopes, RealTimeEvents or Statements. The public Validate
 * functions run the same templates, so tests and requests obey one set of rules. The stored state
 * is guarded by m_, which Refuse takes for itself, so it must be called with the lock free.
 */
#include "support/FakeTelemetryDesk.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string_view>

#include "support/FakeWebService.h"
#include "support/LightJson.h"

namespace testing_support {

namespace {

using J = nlohmann::json;

// Checked by hand: every item of every request goes through these (the telemetry benchmark
// sends tens of thousands).
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// 8-4-4-4-12 hexadecimal digits.
bool IsGuid(std::string_view t) {
  if (t.size() != 36) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    // The cast is needed because std::isxdigit is undefined for a negative char. Either letter
    // case passes.
    if (dash ? t[i] != '-' : !std::isxdigit(static_cast<unsigned char>(t[i]))) return false;
  }
  return true;
}
// YYYY-MM-DDTHH:MM:SS, a fraction of up to maxFraction digits, then Z (or an offset when allowed).
bool IsTime(std::string_view t, size_t maxFraction, bool offset) {
  // In this pattern "d" stands for a digit and the other characters for themselves.
  static const char* shape = "dddd-dd-ddTdd:dd:dd";
  // 19 characters of date and time plus at least one for the zone; this also makes reading t[19]
  // valid.
  if (t.size() < 20) return false;
  for (size_t i = 0; i < 19; ++i)
    if (shape[i] == 'd' ? !IsDigit(t[i]) : t[i] != shape[i]) return false;
  size_t i = 19;
  if (t[i] == '.') {
    const size_t start = ++i;
    while (i < t.size() && IsDigit(t[i])) ++i;
    // A point needs at least one digit after it. With maxFraction 7, ".1234567" passes and
    // ".12345678" does not.
    if (i == start || i - start > maxFraction) return false;
  }
  if (i + 1 == t.size() && t[i] == 'Z') return true;
  // An offset is exactly six characters, as in "+02:00", and must end the text, so "+0200" fails.
  return offset && i + 6 == t.size() && (t[i] == '+' || t[i] == '-') && IsDigit(t[i + 1]) && IsDigit(t[i + 2]) &&
         t[i + 3] == ':' && IsDigit(t[i + 4]) && IsDigit(t[i + 5]);
}
// Envelope times must end in Z and have at most seven fraction digits. Real-time events and
// statements use IsIsoTime, which takes an offset and a fraction of any length.
bool IsUtcTime(std::string_view t) { return IsTime(t, 7, false); }
bool IsIsoTime(std::string_view t) { return IsTime(t, std::string::npos, true); }

// One number and its unit at i (consumed only whole): "12H".
bool TakeUnit(std::string_view t, size_t& i, char unit) {
  // Works on a copy of the position, so a failed try leaves i where it was and the next unit can
  // read the same digits. In "PT5M" the try for H reads 5, meets M and gives up; the try for M
  // then takes "5M".
  size_t j = i;
  while (j < t.size() && IsDigit(t[j])) ++j;
  if (j == i || j >= t.size() || t[j] != unit) return false;
  i = j + 1;
  return true;
}

// P[nY][nM][nW][nD][T[nH][nM][n[.n]S]], at least one part, a T followed by a number.
bool IsDuration(std::string_view t) {
  const size_t n = t.size();
  if (n < 2 || t[0] != 'P') return false;
  if (!IsDigit(t[1]) && !(t[1] == 'T' && n > 2 && IsDigit(t[2]))) return false;
  size_t i = 1;
  // Each unit is optional, but the order is fixed. "P1D2M" takes "1D" and stops at "2M", so i
  // never reaches the end and the text is refused. An M before the T means months, after it
  // minutes.
  for (char unit : {'Y', 'M', 'W', 'D'}) TakeUnit(t, i, unit);
  if (i < n && t[i] == 'T') {
    if (i + 1 >= n || !IsDigit(t[i + 1])) return false;
    ++i;
    TakeUnit(t, i, 'H');
    TakeUnit(t, i, 'M');
    size_t j = i;
    while (j < n && IsDigit(t[j])) ++j;
    // Only seconds may have a fraction. In "PT1.5S" j passes "1", the point and "5" and finds S,
    // so i moves to the end. Without the S, i stays before the number and the last test fails.
    if (j > i) {
      if (j + 1 < n && t[j] == '.' && IsDigit(t[j + 1])) {
        ++j;
        while (j < n && IsDigit(t[j])) ++j;
      }
      if (j < n && t[j] == 'S') i = j + 1;
    }
  }
  return i == n;
}

// A scheme (a letter, then letters, digits, "+", "." or "-"), ":", then no white space.
bool IsIriText(std::string_view t) {
  auto alpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (t.empty() || !alpha(t[0])) return false;
  size_t i = 1;
  while (i < t.size() && (alpha(t[i]) || IsDigit(t[i]) || t[i] == '+' || t[i] == '.' || t[i] == '-')) ++i;
  // Needs the colon and at least one character after it: "a:b" passes, "a:" does not.
  if (i >= t.size() || t[i] != ':' || i + 1 >= t.size()) return false;
  for (++i; i < t.size(); ++i)
    if (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\v' || t[i] == '\f' || t[i] == '\r') return false;
  return true;
}

// The checks below are written once for both kinds of parsed JSON: nlohmann's (callers, tests)
// and the light reader's (requests, which the service reads without building nlohmann values).
std::string_view TextOf(const J& j) { return j.get_ref<const std::string&>(); }
// Both overloads give a view rather than a copy, so the parsed value must outlive it. The nlohmann
// one throws when the value is not text, so check with IsText or is_string first.
std::string_view TextOf(const LightJson::Value& j) { return j.text(); }

// The test for the member comes first because reading a missing key of a const nlohmann value is
// undefined.
template <class V>
bool IsText(const V& j, const char* key) { return j.contains(key) && j[key].is_string(); }
// The member must be there even when it has no value: "launchId": null passes, an object without
// launchId does not.
template <class V>
bool IsTextOrNull(const V& j, const char* key) { return j.contains(key) && (j[key].is_string() || j[key].is_null()); }
template <class V>
bool Matches(const V& j, const char* key, bool (*is)(std::string_view)) {
  return IsText(j, key) && is(TextOf(j[key]));
}

// Returns the problem, or nothing when each value is text or null. The what argument only names
// the map in the message, as in "tags.x is not text".
template <class V>
std::optional<std::string> TextMap(const V& j, const char* what) {
  if (!j.is_object()) return std::string(what) + " is not an object";
  for (const auto& [k, v] : j.items())
    if (!v.is_string() && !v.is_null()) return std::string(what) + "." + std::string(k) + " is not text";
  return std::nullopt;
}

// Text that reads as a JSON list.
bool IsJsonList(std::string_view text) {
  // The parsed document stays in a local because root() is a reference into it.
  auto doc = LightJson::Parse(text);
  return doc && doc->root().is_array();
}

// The checks go from the outside in, and each one relies on those before it: a member is read only
// after its presence and kind are known. Keep that order when adding a check.
template <class V>
std::optional<std::string> EnvelopeProblem(const V& e) {
  if (!e.is_object()) return "the envelope is not an object";
  if (!IsText(e, "name") || (e["name"] != "EventData" && e["name"] != "ExceptionData")) return "bad name";
  if (!Matches(e, "time", IsUtcTime)) return "time is not an ISO 8601 UTC time";
  if (!Matches(e, "iKey", IsGuid)) return "iKey is not a GUID";
  if (!e.contains("tags")) return "no tags";
  if (auto bad = TextMap(e["tags"], "tags")) return bad;
  const auto& t = e["tags"];
  // Comparing the two answers refuses an envelope with both ids as well as one with neither.
  if (t.contains("ai.user.id") == t.contains("ai.user.authUserId")) return "tags need one of ai.user.id and ai.user.authUserId";
  for (const char* k : {"ai.device.type", "ai.device.model", "ai.device.id", "ai.operation.id"})
    if (!IsText(t, k)) return std::string("tags lack ") + k;
  if (!e.contains("data") || !e["data"].is_object()) return "no data";
  const auto& d = e["data"];
  if (!IsText(d, "baseType") || d["baseType"] != e["name"]) return "data.baseType does not match name";
  if (!d.contains("baseData") || !d["baseData"].is_object()) return "no baseData";
  const auto& b = d["baseData"];
  if (!b.contains("properties")) return "no properties";
  if (auto bad = TextMap(b["properties"], "properties")) return bad;
  // An event is done after its name; what follows applies to exceptions only.
  if (e["name"] == "EventData") {
    if (!IsText(b, "name") || b["name"].template get<std::string>().empty()) return "an event needs its name";
    return std::nullopt;
  }
  if (!b.contains("exceptions") || !b["exceptions"].is_array() || b["exceptions"].empty()) return "no exceptions";
  for (const auto& x : b["exceptions"]) {
    if (!IsText(x, "message") || !IsText(x, "typeName")) return "an exception needs message and typeName";
    if (!x.contains("hasFullStack") || !x["hasFullStack"].is_boolean()) return "hasFullStack is not a boolean";
    if (!x.contains("parsedStack")) return "no parsedStack";
    const auto& s = x["parsedStack"];
    // A null parsedStack is fine for an exception that says it has no full stack. With
    // hasFullStack true, the frames have to be there.
    if (s.is_null()) {
      if (x["hasFullStack"].template get<bool>()) return "a full stack without frames";
      continue;
    }
    if (!s.is_array()) return "parsedStack is not a list";
    for (const auto& f : s)
      if (!f.contains("level") || !f["level"].is_number_integer() || !IsText(f, "method") || !IsText(f, "assembly") ||
          !IsTextOrNull(f, "fileName"))
        return "a bad stack frame";
  }
  return std::nullopt;
}

// Used for a single event and for the Item2 of each batch entry, so a change here affects both
// paths.
template <class V>
std::optional<std::string> RealTimeEventProblem(const V& e) {
  if (!e.is_object() || !IsText(e, "EventName")) return "no EventName";
  if (!e.contains("EventContext") || !e["EventContext"].is_object()) return "no EventContext";
  const auto& c = e["EventContext"];
  if (!IsTextOrNull(c, "AuthId") || !IsText(c, "AnonId") || !IsTextOrNull(c, "AuthenticatedDeviceId") || !IsText(c, "DeviceId"))
    return "a bad EventContext";
  if (!c.contains("IsAuthenticated") || !c["IsAuthenticated"].is_boolean()) return "IsAuthenticated is not a boolean";
  if (!e.contains("EventData") || !e["EventData"].is_object()) return "no EventData";
  const auto& d = e["EventData"];
  if (!Matches(d, "eventTime", IsIsoTime)) return "eventTime is not an ISO 8601 time";
  if (!IsTextOrNull(d, "experienceId") || !IsTextOrNull(d, "launchId")) return "no experienceId or launchId";
  // The registration event has data of its own and returns early, so it is not asked for the topic
  // and world members below. Its registrationData must be present but may be null.
  if (e["EventName"] == "Launch_RegisterV2") {
    if (!IsTextOrNull(d, "registrationType")) return "no registrationType";
    if (!d.contains("registrationData")) return "no registrationData";
    if (!d["registrationData"].is_null())
      if (auto bad = TextMap(d["registrationData"], "registrationData")) return bad;
    return std::nullopt;
  }
  for (const char* k : {"topicId", "topicType", "worldId", "fromWorld", "data", "heatmap", "sampling", "experienceName", "step"})
    if (!IsTextOrNull(d, k)) return std::string("EventData lacks ") + k;
  // The heatmap is JSON inside a JSON string, so its text is parsed a second time. A null heatmap
  // skips this.
  if (d["heatmap"].is_string() && !IsJsonList(TextOf(d["heatmap"]))) return "heatmap is not a JSON list";
  return std::nullopt;
}

// xAPI 1.0.3 takes no null value anywhere but inside extensions.
template <class V>
std::optional<std::string> NullMember(const V& j, const std::string& where) {
  // Walks the whole value and builds the path as it goes down: {"result":{"score":null}} gives
  // "result.score is null". List items add nothing to the path, and a null among them is reported
  // as "[] holds null".
  if (j.is_object()) {
    for (const auto& [k, v] : j.items()) {
      // Skipped at whatever depth it occurs, along with all that is below it.
      if (k == "extensions") continue;
      if (v.is_null()) return where + std::string(k) + " is null";
      if (auto bad = NullMember(v, where + std::string(k) + ".")) return bad;
    }
  } else if (j.is_array()) {
    for (const auto& v : j) {
      if (v.is_null()) return where + "[] holds null";
      if (auto bad = NullMember(v, where)) return bad;
    }
  }
  return std::nullopt;
}

template <class V>
std::optional<std::string> StatementProblem(const V& s) {
  if (!s.is_object()) return "the statement is not an object";
  // Runs before the other checks, so a null member is reported under its own path and not as a
  // value of the wrong kind.
  if (auto bad = NullMember(s, "")) return bad;
  if (s.contains("id") && !Matches(s, "id", IsGuid)) return "the statement id is not a UUID";
  if (s.contains("timestamp") && !Matches(s, "timestamp", IsIsoTime)) return "timestamp is not an ISO 8601 time";
  if (!s.contains("actor") || !s["actor"].is_object()) return "no actor";
  const auto& a = s["actor"];
  if (a.contains("objectType") && !a["objectType"].is_null() && a["objectType"] != "Agent" && a["objectType"] != "Group")
    return "a bad actor objectType";
  // rfind with position 0 can match only at the start, so this is a prefix test.
  const bool mbox = IsText(a, "mbox") && a["mbox"].template get<std::string>().rfind("mailto:", 0) == 0;
  const bool account = a.contains("account") && a["account"].is_object() && IsText(a["account"], "name") &&
                       Matches(a["account"], "homePage", IsIriText);
  // Equal answers mean both identifiers or neither, and both cases are refused. An mbox without
  // "mailto:" or an account without an IRI as its homePage counts as no identifier.
  if (mbox == account) return "the actor needs exactly one identifier (mbox or account)";
  if (!s.contains("verb") || !s["verb"].is_object()) return "no verb";
  const auto& v = s["verb"];
  if (!Matches(v, "id", IsIriText)) return "the verb id is not an IRI";
  if (!v.contains("display") || !v["display"].is_object() || v["display"].empty()) return "the verb has no display";
  for (const auto& [lang, text] : v["display"].items())
    if (!text.is_string()) return "a verb display is not text";
  if (!s.contains("object") || !s["object"].is_object() || !Matches(s["object"], "id", IsIriText)) return "the object id is not an IRI";
  if (s["object"].contains("objectType") && s["object"]["objectType"] != "Activity") return "the object is not an Activity";
  if (s.contains("result") && !s["result"].is_null()) {
    const auto& r = s["result"];
    if (!r.is_object()) return "result is not an object";
    for (const char* k : {"success", "completion"})
      if (r.contains(k) && !r[k].is_boolean()) return std::string(k) + " is not a boolean";
    if (r.contains("duration") && !Matches(r, "duration", IsDuration)) return "duration is not an ISO 8601 duration";
    if (r.contains("score")) {
      const auto& sc = r["score"];
      // The kinds are checked before the values, because reading a double from text would throw.
      // Each bound applies only when both of its numbers are given: min 0, max 10 and raw 12 is
      // refused, while raw 12 alone passes.
      if (!sc.is_object()) return "score is not an object";
      for (const char* k : {"scaled", "raw", "min", "max"})
        if (sc.contains(k) && !sc[k].is_number()) return std::string("score.") + k + " is not a number";
      if (sc.contains("scaled") && (sc["scaled"].template get<double>() < -1 || sc["scaled"].template get<double>() > 1))
        return "score.scaled is outside [-1, 1]";
      if (sc.contains("min") && sc.contains("max") && sc["min"].template get<double>() > sc["max"].template get<double>())
        return "score.min is above score.max";
      if (sc.contains("raw") && sc.contains("min") && sc["raw"].template get<double>() < sc["min"].template get<double>())
        return "score.raw is below score.min";
      if (sc.contains("raw") && sc.contains("max") && sc["raw"].template get<double>() > sc["max"].template get<double>())
        return "score.raw is above score.max";
    }
  }
  if (s.contains("context") && !s["context"].is_null()) {
    if (!s["context"].is_object()) return "context is not an object";
    if (s["context"].contains("registration") && !Matches(s["context"], "registration", IsGuid))
      return "context.registration is not a UUID";
  }
  return std::nullopt;
}

}  // namespace

bool FakeTelemetryDesk::IsXapiDuration(const std::string& text) { return IsDuration(text); }
bool FakeTelemetryDesk::IsIri(const std::string& text) { return IsIriText(text); }
std::optional<std::string> FakeTelemetryDesk::ValidateEnvelope(const J& e) { return EnvelopeProblem(e); }
std::optional<std::string> FakeTelemetryDesk::ValidateRealTimeEvent(const J& e) { return RealTimeEventProblem(e); }
std::optional<std::string> FakeTelemetryDesk::ValidateStatement(const J& s) { return StatementProblem(s); }

void FakeTelemetryDesk::AddRecordStore(const std::string& name, const std::string& authorization) {
  std::lock_guard lock(m_);
  // Adding a name again replaces its credentials. The text is the whole Authorization header
  // value, scheme included, as Handle compares it in full.
  stores_[name] = authorization;
}

void FakeTelemetryDesk::RefuseEnvelopesNamed(std::set<std::string> names) {
  std::lock_guard lock(m_);
  refusedEnvelopes_ = std::move(names);
}

void FakeTelemetryDesk::SetBatchAcceptLimit(std::optional<int> n) {
  std::lock_guard lock(m_);
  // No value means no limit, while 0 makes each batch entry come back as not taken.
  batchLimit_ = n;
}

const std::vector<J>& FakeTelemetryDesk::Kept::Parsed() const {
  // Parses only the texts that came in since the last call: with five texts and three parsed
  // values, the last two. This works because texts only grows, so both lists share their indexes.
  // Callers hold m_ and return a copy, since the reference is to shared state.
  for (size_t i = parsed.size(); i < texts.size(); ++i) parsed.push_back(J::parse(texts[i]));
  return parsed;
}

std::vector<J> FakeTelemetryDesk::Envelopes() const {
  std::lock_guard lock(m_);
  return envelopes_.Parsed();
}
std::vector<J> FakeTelemetryDesk::RealTimeEvents() const {
  std::lock_guard lock(m_);
  return realTime_.Parsed();
}
std::vector<J> FakeTelemetryDesk::Statements(const std::string& store) const {
  std::lock_guard lock(m_);
  // A lookup with find, so asking for a store that has received nothing gives an empty list and
  // adds no entry.
  auto it = statements_.find(store);
  return it == statements_.end() ? std::vector<J>{} : it->second.Parsed();
}
std::vector<std::string> FakeTelemetryDesk::Refusals() const {
  std::lock_guard lock(m_);
  return refusals_;
}
int FakeTelemetryDesk::StoreRequests() const {
  std::lock_guard lock(m_);
  return storeRequests_;
}
int FakeTelemetryDesk::BatchRequests() const {
  std::lock_guard lock(m_);
  return batches_;
}
void FakeTelemetryDesk::Clear() {
  std::lock_guard lock(m_);
  // Forgets what was received but keeps the setup: stores, refused names, batch limit and record
  // folder. The ids have to go together with the statements, or a statement sent again after Clear
  // would pass for a duplicate and not be kept.
  statements_.clear();
  statementIds_.clear();
  envelopes_ = {};
  realTime_ = {};
  refusals_.clear();
  batches_ = 0;
  storeRequests_ = 0;
}

// Returns true because Handle's result says whether the request was answered, not whether it was
// accepted. That lets Handle log the reason, fill in the answer and leave in one statement.
bool FakeTelemetryDesk::Refuse(const std::string& path, const std::string& reason, int& status, std::string& body) {
  std::lock_guard lock(m_);
  refusals_.push_back(path + ": " + reason);
  status = 400;
  body = J{{"error", reason}}.dump();
  return true;
}

void FakeTelemetryDesk::SetRecordFolder(std::filesystem::path folder) {
  std::lock_guard lock(m_);
  recordFolder_ = std::move(folder);
}

// Callers hold m_, which keeps lines from different requests apart and guards recordFolder_.
void FakeTelemetryDesk::Append(const char* file, std::string_view item, const std::string& store) {
  if (recordFolder_.empty()) return;
  // Parsing and dumping again puts the item on one line, whatever line breaks its text had, as the
  // line-based file needs.
  J line = J::parse(item);
  if (!store.empty()) line = J{{"store", store}, {"statement", std::move(line)}};
  std::ofstream(recordFolder_ / file, std::ios::app) << line.dump() << "\n";
}

namespace {
// "/xapi/<name>/statements": the name; "" for any other path.
std::string StoreName(const std::string& path) {
  static const std::string head = "/xapi/", tail = "/statements";
  // The name must have at least one character, which also stops prefix and suffix from sharing a
  // slash: "/xapi/statements" is 16 long, below the 17 of both together. "/xapi/lrs/statements" is
  // 20 long and leaves the three of "lrs".
  if (path.size() <= head.size() + tail.size() || path.compare(0, head.size(), head) != 0 ||
      path.compare(path.size() - tail.size(), tail.size(), tail) != 0)
    return {};
  std::string name = path.substr(head.size(), path.size() - head.size() - tail.size());
  return name.find('/') == std::string::npos ? name : std::string();
}
// The members of a list, or the one item.
std::vector<const LightJson::Value*> Items(const LightJson::Value& in) {
  // The pointers go into the parsed document, so it must outlive the result.
  std::vector<const LightJson::Value*> items;
  if (in.is_array()) {
    items.reserve(in.size());
    for (const auto& v : in) items.push_back(&v);
  } else {
    items.push_back(&in);
  }
  return items;
}
}  // namespace

// Returns false for requests that are not for these desks, leaving status and body untouched, and
// true once an answer is set, refusals included.
bool FakeTelemetryDesk::Handle(const RecordedRequest& req, int& status, std::string& body) {
  const std::string& path = req.path;
  const std::string name = StoreName(path);
  const bool isStore = !name.empty();
  if (req.method != "POST" ||
      (path != "/v2/track" && path != "/api/telemetry/track" && path != "/api/telemetry/BatchTrack" && !isStore))
    return false;
  // Read once, checked in place; what is accepted is kept as the text it came in.
  const auto doc = LightJson::Parse(req.body);
  if (!doc) return Refuse(path, "the body is not JSON", status, body);
  const LightJson::Value& in = doc->root();
  const bool list = in.is_array();
  if (path == "/v2/track") {
    // One malformed envelope refuses the whole request before anything is stored. Names refused
    // through RefuseEnvelopesNamed are handled one by one instead, and the others are still kept.
    const auto items = Items(in);
    if (items.empty()) return Refuse(path, "no envelope", status, body);
    for (const auto* e : items)
      if (auto bad = EnvelopeProblem(*e)) return Refuse(path, *bad, status, body);
    std::lock_guard lock(m_);
    J errors = J::array();
    for (size_t i = 0; i < items.size(); ++i) {
      const auto name = (*items[i])["data"]["baseData"].value("name", "");
      if (refusedEnvelopes_.count(name)) {
        errors.push_back({{"index", i}, {"statusCode", 400}, {"message", "refused"}});
        refusals_.push_back(path + ": refused " + name);
      } else {
        Append("envelopes.jsonl", items[i]->raw());
        envelopes_.texts.emplace_back(items[i]->raw());
      }
    }
    // Three envelopes in a list with one refused give 206, with 3 received and 2 accepted. A
    // single envelope sent outside a list has no partial success, so its refusal is a 400.
    status = errors.empty() ? 200 : (list ? 206 : 400);
    body = J{{"itemsReceived", items.size()}, {"itemsAccepted", items.size() - errors.size()}, {"errors", errors}}.dump();
    return true;
  }
  if (path == "/api/telemetry/track") {
    if (auto bad = RealTimeEventProblem(in)) return Refuse(path, *bad, status, body);
    std::lock_guard lock(m_);
    Append("realtime.jsonl", in.raw());
    realTime_.texts.emplace_back(in.raw());
    status = 200;
    body = "{}";
    return true;
  }
  if (path == "/api/telemetry/BatchTrack") {
    if (!list) return Refuse(path, "a batch is a list", status, body);
    // All entries are checked before the lock is taken, so a bad entry leaves nothing stored and
    // the batch uncounted.
    for (const auto& pair : in) {
      if (!pair.is_object() || !Matches(pair, "Item1", IsGuid) || !pair.contains("Item2"))
        return Refuse(path, "a batch entry needs Item1 (GUID) and Item2", status, body);
      if (auto bad = RealTimeEventProblem(pair["Item2"])) return Refuse(path, *bad, status, body);
    }
    std::lock_guard lock(m_);
    ++batches_;
    J results = J::object();
    int n = 0;
    for (const auto& pair : in) {
      // With a limit of 2, a batch of three gets true, true, false. The answer is still 200; the
      // sender learns from the results, keyed by Item1, which entries were not taken. The count
      // starts anew with each batch.
      const bool take = !batchLimit_ || n++ < *batchLimit_;
      results[std::string(TextOf(pair["Item1"]))] = take;
      if (take) {
        Append("realtime.jsonl", pair["Item2"].raw());
        realTime_.texts.emplace_back(pair["Item2"].raw());
      }
    }
    status = 200;
    body = J{{"results", results}}.dump();
    return true;
  }
  {
    // The lock ends with this block because the checks after it may call Refuse, which locks m_
    // itself. The 404 and 401 answers are set directly and so do not show up in Refusals.
    std::lock_guard lock(m_);
    auto it = stores_.find(name);
    if (it == stores_.end()) {
      status = 404;
      body = R"({"error":"no such record store"})";
      return true;
    }
    if (req.Header("Authorization") != it->second) {
      status = 401;
      body = R"({"error":"bad credentials"})";
      return true;
    }
  }
  auto version = req.Header("X-Experience-API-Version");
  if (!version || *version != "1.0.3") return Refuse(path, "X-Experience-API-Version is not 1.0.3", status, body);
  // One statement or a list of them, taken whole or not at all.
  const auto items = Items(in);
  if (items.empty()) return Refuse(path, "no statement", status, body);
  for (const auto* st : items)
    if (auto bad = StatementProblem(*st)) return Refuse(path, *bad, status, body);
  std::lock_guard lock(m_);
  // Counts requests whose statements all passed the checks, including those that only repeat known
  // ids.
  ++storeRequests_;
  J ids = J::array();
  for (const auto* st : items) {
    std::string text(st->raw());
    std::string id;
    if (const auto* given = st->Find("id")) {
      // StatementProblem has already made sure that a given id is a GUID in text form.
      id = std::string(given->text());
    } else {
      // The store gives a statement without an id one of its own.
      id = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
      // The id is written into the statement as well, so the kept and recorded text agrees with
      // the answer.
      J with = J::parse(text);
      with["id"] = id;
      text = with.dump();
    }
    // Added for duplicates too, so the answer has one id for each statement sent, in the order
    // sent.
    ids.push_back(id);
    // A statement whose id is stored already is the same statement sent again.
    if (statementIds_[name].insert(id).second) {
      // Has to come before the next line, which moves the text away. Ids are remembered per store,
      // so the same statement sent to two stores is kept in both.
      Append("statements.jsonl", text, name);
      statements_[name].texts.push_back(std::move(text));
    }
  }
  status = 200;
  body = ids.dump();
  return true;
}

}  // namespace testing_support
