/*
 * Computes token lifetimes and converts identities and token answers to and from JSON. A token
 * answer passes through Token::Parse into UserIdentity::FromToken; ToJson and FromJson then store
 * and restore the user, with WriteBase and ReadBase handling the members of the base class. Expiry
 * and refresh times are worked out from the retrieval time and the lifetime whenever they are
 * asked for, so those two fields must be set together when a token is replaced. Members of the
 * wrong kind mostly raise JsonException, but the workspace names and rights of a stored user are
 * read more leniently.
 */
#include "identity/Identity.h"

#include <chrono>

#include "engine/json/DateTime.h"

namespace identity {

namespace json = engine::json;
namespace Clock = engine::Clock;

namespace {

// A tick is 100 nanoseconds, so 10,000,000 ticks move the time by one second. The cast drops
// whatever is finer than the clock's own resolution.
Clock::TimePoint AddTicks(Clock::TimePoint t, std::int64_t ticks) {
  return t + std::chrono::duration_cast<Clock::TimePoint::duration>(std::chrono::nanoseconds(ticks * 100));
}

std::string IsoWithOffset(Clock::TimePoint t) {
  std::string s = json::DateTime::FromTimePoint(t).WithKind(json::DateTimeKind::Utc).ToIsoString();
  // Writes the UTC offset as digits: a text ending in "12:00:00Z" ends in "12:00:00+00:00"
  // instead. A text without the final Z is returned as it is.
  if (!s.empty() && s.back() == 'Z') s.replace(s.size() - 1, 1, "+00:00");
  return s;
}

json::Json Opt(const std::optional<std::string>& v) { return v ? json::Json(*v) : json::Json(nullptr); }

// A missing member and a null one both give none; any other kind than text throws, naming the
// member but not its value, which may be a token.
std::optional<std::string> OptString(const json::Json& j, const char* name) {
  if (!j.contains(name) || j[name].is_null()) return std::nullopt;
  if (!j[name].is_string()) throw json::JsonException(std::string("The member ") + name + " is not a text");
  return j[name].get<std::string>();
}

}  // namespace

Clock::TimePoint Identity::ExpirationDate() const { return AddTicks(AuthTokenRetrievedTime, ExpiresIn.Ticks()); }

Clock::TimePoint Identity::RefreshNeededTime() const {
  // Worked out in floating-point seconds because of the fraction: a lifetime of 3600 s gives a
  // refresh time 2880 s after retrieval.
  const double seconds = ExpiresIn.TotalSeconds() * RefreshTokenValidityPercentage;
  return AuthTokenRetrievedTime +
         std::chrono::duration_cast<Clock::TimePoint::duration>(std::chrono::duration<double>(seconds));
}

bool Identity::DoesAccessTokenNeedRefresh() const {
  if (!AccessToken || AccessToken->empty()) return false;
  // With a lifetime of 3600 s this turns true just after 2879 s. A zero lifetime makes it true
  // from the moment of retrieval.
  return Clock::UtcNow() > RefreshNeededTime() - std::chrono::seconds(1);
}

void Identity::WriteBase(json::Json& j) const {
  j["IdentityType"] = IdentityType() == IdentityType::User ? "User" : "AccessToken";
  j["Id"] = Id;
  j["RefreshToken"] = Opt(RefreshToken);
  j["AccessToken"] = Opt(AccessToken);
  j["DisplayName"] = Opt(DisplayName);
  j["AuthTokenRetrievedTime"] = IsoWithOffset(AuthTokenRetrievedTime);
  j["ExpiresInV2"] = ExpiresIn.ToString();
  // This date and the next are written for readers of the JSON only; ReadBase ignores them, and
  // they are computed again from the retrieval time and lifetime.
  j["ExpirationDate"] = IsoWithOffset(ExpirationDate());
  j["RefreshNeededTime"] = IsoWithOffset(RefreshNeededTime());
}

void Identity::ReadBase(const json::Json& j) {
  Id = OptString(j, "Id").value_or("");
  RefreshToken = OptString(j, "RefreshToken");
  AccessToken = OptString(j, "AccessToken");
  DisplayName = OptString(j, "DisplayName");
  // A missing retrieval time leaves the field untouched, which for a newly made identity is the
  // clock's epoch, so an ordinary lifetime has long run out.
  if (auto t = OptString(j, "AuthTokenRetrievedTime")) {
    auto parsed = json::DateTime::TryParseIso(*t);
    if (!parsed) throw json::JsonException("AuthTokenRetrievedTime is not a date");
    AuthTokenRetrievedTime = parsed->ToTimePoint();
  }
  // A missing lifetime reads as zero, so the token counts as expired.
  ExpiresIn = json::TimeSpan::Zero();
  if (auto e = OptString(j, "ExpiresInV2")) {
    auto parsed = json::TimeSpan::TryParse(*e);
    if (!parsed) throw json::JsonException("ExpiresInV2 is not a duration");
    ExpiresIn = *parsed;
  }
}

// --- Token -----------------------------------------------------------------------------------

Token Token::Parse(const std::string& text) {
  const auto j = json::ParseSecret(text);
  if (!j.is_object()) throw json::JsonException("The token answer is not a JSON object");
  Token t;
  t.access_token = OptString(j, "access_token");
  t.token_type = OptString(j, "token_type");
  t.refresh_token = OptString(j, "refresh_token");
  if (j.contains("expires_in") && !j["expires_in"].is_null()) {
    // A quoted number or one with a fraction is refused here; only a missing or null member leaves
    // the lifetime empty.
    if (!j["expires_in"].is_number_integer()) throw json::JsonException("expires_in is not an integer");
    t.expires_in = j["expires_in"].get<int>();
  }
  t.error = OptString(j, "error");
  t.error_description = OptString(j, "error_description");
  t.user_id = OptString(j, "user_id");
  t.user_display_name = OptString(j, "user_display_name");
  t.device_id = OptString(j, "device_id");
  t.device_display_name = OptString(j, "device_display_name");
  t.group_rights = OptString(j, "group_rights");
  t.system_rights = OptString(j, "system_rights");
  t.experience_id = OptString(j, "experience_id");
  t.type = OptString(j, "type");
  t.language = OptString(j, "language");
  t.xapi_context = OptString(j, "xapi_context");
  t.endpoint = OptString(j, "endpoint");
  t.user_parent_organization_id = OptString(j, "user_parent_organization_id");
  return t;
}

std::optional<int> Token::TypeValue() const {
  if (!type) return std::nullopt;
  // The position in this table is the returned value, so the order must follow VolatileEntityType:
  // "DeviceToken" gives 4. The comparison is case-sensitive.
  static const char* names[] = {"AuthToken", "ExperienceLaunchToken", "Refreshtoken",
                                "xApiLaunchToken", "DeviceToken", "RegisterDevice"};
  for (int i = 0; i < 6; ++i)
    if (*type == names[i]) return i;
  // A number names its value (any number, known or not).
  const std::string& s = *type;
  // A sign is skipped only when something follows it, so a lone "-" fails the digit check below.
  size_t i = (s.size() > 1 && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
  // Nine digits at most keep the number within a 32-bit int (999,999,999 is below 2,147,483,647),
  // so stoi cannot overflow. "+12" gives 12; ten digits give none, even with leading zeros.
  if (i >= s.size() || s.size() - i > 9) return std::nullopt;
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return std::nullopt;
  return std::stoi(s);
}

// --- UserIdentity ------------------------------------------------------------------------------

engine::Task<std::optional<std::string>> UserIdentity::GetAccessTokenAsync() { co_return AccessToken; }

std::shared_ptr<UserIdentity> UserIdentity::FromToken(const Token& token) {
  auto user = std::make_shared<UserIdentity>();
  user->Id = token.user_id.value_or("");
  user->DisplayName = token.user_display_name;
  user->RefreshToken = token.refresh_token;
  user->AccessToken = token.access_token;
  // An answer without a lifetime gives zero, which counts as expired. The caller still has to set
  // AuthTokenRetrievedTime, or the lifetime is counted from the epoch.
  user->ExpiresIn = json::TimeSpan::FromSeconds(token.expires_in.value_or(0));
  user->ParentOrganizationId = token.user_parent_organization_id;
  return user;
}

std::string UserIdentity::ToJson() const {
  json::Json j = json::Json::object();
  WriteBase(j);
  json::Json names = json::Json::object();
  for (const auto& [id, name] : WorkspaceNames) names[id] = name;
  j["WorkspaceNames"] = names;
  // Unknown rights are stored as null and known but empty ones as an empty object, so that
  // FromJson can restore the difference. SystemRights follows the same rule with an array.
  if (GroupRights) {
    json::Json groups = json::Json::object();
    for (const auto& [id, rights] : *GroupRights) {
      json::Json list = json::Json::array();
      for (auto r : rights) list.push_back(std::string(ServerString(r)));
      groups[id] = list;
    }
    j["GroupRights"] = groups;
  } else {
    j["GroupRights"] = nullptr;
  }
  if (SystemRights) {
    json::Json list = json::Json::array();
    for (auto r : *SystemRights) list.push_back(std::string(ServerString(r)));
    j["SystemRights"] = list;
  } else {
    j["SystemRights"] = nullptr;
  }
  j["xApiContext"] = xApiContext ? *xApiContext : json::Json(nullptr);
  j["ParentOrganizationId"] = Opt(ParentOrganizationId);
  // Always null; the token itself is stored under "AccessToken", and FromJson does not read this
  // member.
  j["AuthToken"] = nullptr;
  return json::Dump(j);
}

std::shared_ptr<UserIdentity> UserIdentity::FromJson(const std::string& text) {
  const auto j = json::ParseSecret(text);
  if (!j.is_object()) throw json::JsonException("The stored identity is not a JSON object");
  if (j.contains("IdentityType")) {
    const auto& t = j["IdentityType"];
    // A device identity is recognised by name or by the number 0 and gives null before anything
    // else is read, so callers must check the result.
    if ((t.is_string() && t.get<std::string>() == "AccessToken") || (t.is_number_integer() && t.get<int>() == 0))
      return nullptr;
  }
  auto user = std::make_shared<UserIdentity>();
  user->ReadBase(j);
  // Unlike the base members, a wrong kind does not throw here: a value that is not an object is
  // ignored, and a name that is not text is skipped on its own.
  if (j.contains("WorkspaceNames") && j["WorkspaceNames"].is_object())
    for (const auto& [id, name] : j["WorkspaceNames"].items())
      if (name.is_string()) user->WorkspaceNames[id] = name.get<std::string>();
  if (j.contains("GroupRights") && j["GroupRights"].is_object()) {
    std::map<std::string, std::vector<WorkspaceRights>> groups;
    for (const auto& [id, list] : j["GroupRights"].items()) groups[id] = ReadWorkspaceRights(list);
    user->GroupRights = std::move(groups);
  }
  if (j.contains("SystemRights") && j["SystemRights"].is_array()) user->SystemRights = ReadSystemRights(j["SystemRights"]);
  if (j.contains("xApiContext") && !j["xApiContext"].is_null()) user->xApiContext = j["xApiContext"];
  user->ParentOrganizationId = OptString(j, "ParentOrganizationId");
  return user;
}

}  // namespace identity
