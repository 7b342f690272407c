/*
 * Loads what a registered device may see and turns it into JSON and back.
 * FetchDeviceRightsAndInformation runs the chain: the workspaces with their rights, then the
 * experiences those rights admit, then the device's own details. Each fetch turns an exception
 * into a logged warning and false, which stops the chain. Requests draw their token from the
 * shared AccessTokenIdentity, and the same readers serve server answers and stored text, so a
 * change to them affects both.
 */
#include "identity/Device.h"

#include <chrono>
#include <exception>
#include <set>

#include "common/ServerUrls.h"
#include "content/db/ExperienceMetadataLanguages.h"
#include "content/db/Queries.h"
#include "content/db/Statics.h"
#include "engine/core/Log.h"
#include "identity/net/HttpClientHelpers.h"
#include "model/DocumentJson.h"

namespace identity {

namespace json = engine::json;
namespace Clock = engine::Clock;

namespace {

// Absent, null and wrongly typed members all give nullopt, so callers need no type checks of their
// own.
std::optional<std::string> OptString(const json::Json& j, const char* name) {
  if (!j.is_object() || !j.contains(name) || !j[name].is_string()) return std::nullopt;
  return j[name].get<std::string>();
}

// The counterpart of OptString: an empty value is written as null, which OptString reads back as
// nullopt.
json::Json Opt(const std::optional<std::string>& v) { return v ? json::Json(*v) : json::Json(nullptr); }

// Rights keys: the server strings; the enumeration names are accepted too.
std::optional<WorkspaceRights> RightKey(const std::string& key) {
  auto r = ParseWorkspaceRight(key);
  if (r != WorkspaceRights::UnknownRight) return r;
  if (key == "ManageExperiences") return WorkspaceRights::ManageExperiences;
  if (key == "Read") return WorkspaceRights::Read;
  if (key == "ReadDraft") return WorkspaceRights::ReadDraft;
  // An unknown key is reported as empty, so ReadRights drops it and a right this program does not
  // know cannot spoil the rest of the answer.
  return std::nullopt;
}

std::map<std::string, std::map<WorkspaceRights, bool>> ReadRights(const json::Json& j) {
  if (!j.is_object()) throw json::JsonException("The rights answer is not a JSON object");
  std::map<std::string, std::map<WorkspaceRights, bool>> out;
  for (const auto& [id, rights] : j.items()) {
    // The entry is made before the type check, so a workspace whose rights are not an object stays
    // listed with none, and Accesses::Can answers false for it.
    auto& entry = out[id];
    if (!rights.is_object()) continue;
    for (const auto& [key, value] : rights.items())
      if (auto r = RightKey(key); r && value.is_boolean()) entry[*r] = value.get<bool>();
  }
  return out;
}

// Keys are the server strings, the form RightKey tries first when reading. Rights held as false
// are written too, so a stored refusal stays distinct from a right that was not listed.
json::Json WriteRights(const std::map<std::string, std::map<WorkspaceRights, bool>>& rights) {
  json::Json out = json::Json::object();
  for (const auto& [id, map] : rights) {
    json::Json entry = json::Json::object();
    for (const auto& [r, v] : map) entry[std::string(ServerString(r))] = v;
    out[id] = entry;
  }
  return out;
}

WorkspaceMetadata ReadWorkspace(const json::Json& j) {
  if (!j.is_object()) throw json::JsonException("A workspace is not a JSON object");
  WorkspaceMetadata w;
  auto id = OptString(j, "id");
  // The id is the one member a workspace cannot do without; a missing name becomes "" and the
  // other members stay empty.
  if (!id) throw json::JsonException("A workspace has no id");
  w.Id = *id;
  w.Name = OptString(j, "name").value_or("");
  w.ParentGroupId = OptString(j, "parentGroupId");
  // A null or fractional count leaves ExperienceCount empty, which is not the same as a count of
  // 0.
  if (j.contains("experienceCount") && j["experienceCount"].is_number_integer())
    w.ExperienceCount = j["experienceCount"].get<long long>();
  return w;
}

// The member names must match those in ReadWorkspace, which reads this text back as well as the
// server's list.
json::Json WriteWorkspace(const WorkspaceMetadata& w) {
  return json::Json{{"id", w.Id},
                    {"name", w.Name},
                    {"parentGroupId", Opt(w.ParentGroupId)},
                    {"experienceCount", w.ExperienceCount ? json::Json(*w.ExperienceCount) : json::Json(nullptr)}};
}

// Only text is taken as a duration. On nullopt the callers keep the value they already have.
std::optional<json::TimeSpan> ReadDuration(const json::Json& j) {
  if (j.is_string()) return json::TimeSpan::TryParse(j.get<std::string>());
  return std::nullopt;
}

}  // namespace

// --- AccessTokenIdentity -------------------------------------------------------------------------

engine::Task<std::optional<std::string>> AccessTokenIdentity::GetAccessTokenAsync() {
  // The token is read after the wait, so the caller gets the renewed one. An exception from Renew
  // passes through the co_await, and the old token is then not handed out.
  if (Renew) {
    auto renew = Renew();
    co_await renew;
  }
  co_return AccessToken;
}

void AccessTokenIdentity::UpdateToken(const AugmentedTokenResponse& answer) {
  AccessToken = answer.Token.AccessToken;
  RefreshToken = answer.Token.RefreshToken;
  // RequestTime was noted before the request went out, so a lifetime counted from it ends slightly
  // early rather than late.
  AuthTokenRetrievedTime = answer.RequestTime;
  ExpiresIn = json::TimeSpan::FromSeconds(answer.Token.ExpiresIn);
}

std::optional<Clock::TimePoint> AccessTokenIdentity::OfflineAccessExpirationTime() const {
  if (!DevicePolicy) return std::nullopt;
  // Ticks are units of 100 ns, hence the factor: one minute is 600,000,000 ticks, or
  // 60,000,000,000 ns. The period starts at the last token retrieval, so each successful renewal
  // moves the end forward.
  return AuthTokenRetrievedTime + std::chrono::duration_cast<Clock::TimePoint::duration>(
                                      std::chrono::nanoseconds(DevicePolicy->AllowedOfflineDuration.Ticks() * 100));
}

bool AccessTokenIdentity::CanAccessContentOffline() const {
  auto until = OfflineAccessExpirationTime();
  // Without a policy there is no end time and offline access is refused; at the exact end time it
  // is refused too.
  return until && Clock::UtcNow() < *until;
}

void AccessTokenIdentity::Write(json::Json& j) const {
  WriteBase(j);
  j["ParentOrganizationDisplayName"] = Opt(ParentOrganizationDisplayName);
  // Null records that there is no policy, which Read keeps apart from a policy object without a
  // duration.
  j["DevicePolicy"] = DevicePolicy ? json::Json{{"AllowedOfflineDuration", DevicePolicy->AllowedOfflineDuration.ToString()}}
                                   : json::Json(nullptr);
}

void AccessTokenIdentity::Read(const json::Json& j) {
  ReadBase(j);
  ParentOrganizationDisplayName = OptString(j, "ParentOrganizationDisplayName");
  // Cleared first, so an identity that already held a policy does not keep it when the stored text
  // has none.
  DevicePolicy.reset();
  if (j.contains("DevicePolicy") && j["DevicePolicy"].is_object()) {
    identity::DevicePolicy p;
    // A missing or unreadable duration still yields a policy, with the default duration of
    // DevicePolicy.
    if (j["DevicePolicy"].contains("AllowedOfflineDuration"))
      if (auto d = ReadDuration(j["DevicePolicy"]["AllowedOfflineDuration"])) p.AllowedOfflineDuration = *d;
    DevicePolicy = p;
  }
}

// --- Accesses --------------------------------------------------------------------------------------

engine::Task<bool> Accesses::FetchWorkspacesMetadatas(std::shared_ptr<Identity> identity) {
  // Two requests make one result: the list of workspaces, then the rights held on them. Both go
  // into locals first, and the members change only when everything has been parsed.
  try {
    auto get = HttpClientHelpers::GetAsync(ServerUrls::GetUrl(ApiUrl::ListWorkspacesInUi), TokenSourceOf(identity));
    const std::string text = co_await get;
    const auto list = json::Parse(text);
    if (!list.is_array()) throw json::JsonException("The workspace list is not a JSON array");
    std::vector<std::pair<std::string, WorkspaceMetadata>> metadatas;
    std::set<std::string> seen;
    for (const auto& item : list) {
      auto w = ReadWorkspace(item);
      // A repeated id refuses the whole list, since rights are looked up by id and two records
      // could not be told apart.
      if (!seen.insert(w.Id).second) throw json::JsonException("The workspace list names " + w.Id + " twice");
      metadatas.emplace_back(w.Id, std::move(w));
    }
    // With nothing to ask about, the rights request is skipped. The emplace calls leave present
    // but empty containers, meaning fetched and empty, whereas nullopt means not fetched.
    if (metadatas.empty()) {
      WorkspacesMetadatas.emplace();
      WorkspacesRights.emplace();
      co_return true;
    }
    // One request covers every pairing of right and workspace: 3 rights and 4 workspaces ask for
    // 12 answers.
    json::Json body = json::Json::object();
    body["rightIds"] = json::Json::array();
    for (auto r : RightsHelper::GetWorskpaceRightsList()) body["rightIds"].push_back(std::string(ServerString(r)));
    body["resourceIds"] = json::Json::array();
    for (const auto& [id, _] : metadatas) body["resourceIds"].push_back(id);
    auto post = HttpClientHelpers::PostJsonAsync(ServerUrls::GetUrl(ApiUrl::BatchedCanMultiple), body, TokenSourceOf(identity));
    engine::HttpResponse response = co_await post;
    auto rights = ReadRights(json::Parse(response.body));
    // There is no wait between these two assignments, so other main-thread code cannot see new
    // rights beside an old list.
    WorkspacesRights = std::move(rights);
    WorkspacesMetadatas = std::move(metadatas);
    co_return true;
  } catch (const std::exception& e) {
    engine::Log::Warning(std::string("Could not fetch the device's workspaces: ") + e.what());
  }
  co_return false;
}

// Needs the list and the rights from FetchWorkspacesMetadatas: without the list no workspace is
// asked, and without the rights Can is false and drafts are left out.
engine::Task<bool> Accesses::FetchExperiences(std::shared_ptr<Identity> identity) {
  try {
    std::vector<content::ExperienceMetadataLanguages> records;
    if (WorkspacesMetadatas)
      for (const auto& [id, _] : *WorkspacesMetadatas) {
        auto get = HttpClientHelpers::GetAsync(ServerUrls::GetUrl(ApiUrl::FetchExperiencesByWorkspaceId, {id}),
                                               TokenSourceOf(identity));
        const std::string text = co_await get;
        const auto j = json::Parse(text);
        // A null answer means this workspace adds no records; the loop goes on with the next one.
        if (j.is_null()) continue;
        for (const auto& e : json::FromJson<std::vector<model::Experience>>(j))
          if (!e.IsDraft || Can(WorkspaceRights::ReadDraft, id))
            records.push_back(content::ExperienceMetadataLanguages::FromExperience(e));
      }
    // The tables are updated once, after the last workspace has answered. A failed request throws
    // before this point, so a partial list does not replace the local catalogue.
    auto update = app::Statics::Queries().UpdateLocalTablesAndCleanExperiencesAsync(std::move(records), true);
    co_await update;
    co_return true;
  } catch (const std::exception& e) {
    engine::Log::Warning(std::string("Could not fetch the device's experiences: ") + e.what());
  }
  co_return false;
}

// A right must be listed and true. No rights fetched, an unknown workspace, an unlisted right and
// an explicit false all answer false.
bool Accesses::Can(WorkspaceRights right, const std::string& workspaceId) const {
  if (!WorkspacesRights) return false;
  auto w = WorkspacesRights->find(workspaceId);
  if (w == WorkspacesRights->end()) return false;
  auto r = w->second.find(right);
  return r != w->second.end() && r->second;
}

// --- Device ------------------------------------------------------------------------------------------

Device::Device(const AugmentedTokenResponse& answer) : AccessTokenIdentity(std::make_shared<identity::AccessTokenIdentity>()) {
  // The initializer has already created the identity object, so the answer can be stored straight
  // into it.
  AccessTokenIdentity->UpdateToken(answer);
}

// The order matters, because FetchExperiences reads what the first step stored. When a later step
// fails, the results of the earlier ones stay in place.
engine::Task<bool> Device::FetchDeviceRightsAndInformation() {
  std::shared_ptr<Identity> identity = AccessTokenIdentity;
  auto workspaces = DeviceAccesses.FetchWorkspacesMetadatas(identity);
  if (!co_await workspaces) co_return false;
  auto experiences = DeviceAccesses.FetchExperiences(identity);
  if (!co_await experiences) co_return false;
  auto information = FetchDeviceInformationAsync();
  co_return co_await information;
}

engine::Task<bool> Device::FetchDeviceInformationAsync() {
  // The local pointer keeps the identity alive through the waits, even if the device's member is
  // pointed elsewhere meanwhile.
  std::shared_ptr<identity::AccessTokenIdentity> identity = AccessTokenIdentity;
  try {
    auto me = HttpClientHelpers::GetAsync(ServerUrls::GetUrl(ApiUrl::GetDeviceMe), TokenSourceOf(identity));
    const std::string meText = co_await me;
    const auto j = json::Parse(meText);
    if (!j.is_object()) throw json::JsonException("The device answer is not a JSON object");
    // The known id survives an answer without one, while the display name is replaced even by
    // nothing.
    identity->Id = OptString(j, "deviceId").value_or(identity->Id);
    identity->DisplayName = OptString(j, "displayName");
    DeviceAccesses.ParentOrganizationId = OptString(j, "parentOrganizationId");
    // Dropping the old policy first means that one withdrawn on the server also ends offline
    // access here.
    identity->DevicePolicy.reset();
    if (j.contains("devicePolicy") && j["devicePolicy"].is_object()) {
      DevicePolicy p;
      const auto& policy = j["devicePolicy"];
      // Both spellings are accepted; if both are present and readable, the second one wins.
      for (const char* name : {"allowedOfflineDuration", "AllowedOfflineDuration"})
        if (policy.contains(name))
          if (auto d = ReadDuration(policy[name])) p.AllowedOfflineDuration = *d;
      identity->DevicePolicy = p;
    }
    // The next request needs this id. Failing here returns false, but the name, id and policy
    // taken from the first answer have already been stored.
    if (!DeviceAccesses.ParentOrganizationId) throw json::JsonException("The device answer names no organisation");
    auto org = HttpClientHelpers::GetAsync(
        ServerUrls::GetUrl(ApiUrl::GetGroupMetadataById, {*DeviceAccesses.ParentOrganizationId}), TokenSourceOf(identity));
    const std::string orgText = co_await org;
    const auto group = json::Parse(orgText);
    identity->ParentOrganizationDisplayName = OptString(group, "name");
    co_return true;
  } catch (const std::exception& e) {
    engine::Log::Warning(std::string("Could not fetch the device's information: ") + e.what());
  }
  co_return false;
}

// Gives the pairs in list order, and an empty result when no workspaces have been fetched.
std::vector<std::pair<std::string, std::string>> Device::GetWorskpacesName() const {
  std::vector<std::pair<std::string, std::string>> names;
  if (DeviceAccesses.WorkspacesMetadatas)
    for (const auto& [id, w] : *DeviceAccesses.WorkspacesMetadatas) names.emplace_back(id, w.Name);
  return names;
}

std::string Device::ToJson() const {
  json::Json identity = json::Json::object();
  AccessTokenIdentity->Write(identity);
  json::Json accesses = json::Json::object();
  if (DeviceAccesses.WorkspacesMetadatas) {
    // An array of [id, metadata] keeps the server's order.
    json::Json list = json::Json::array();
    for (const auto& [id, w] : *DeviceAccesses.WorkspacesMetadatas) list.push_back(json::Json::array({id, WriteWorkspace(w)}));
    accesses["WorkspacesMetadatas"] = list;
  } else {
    // Null stands for a list that was not fetched; FromJson leaves the member empty for it, while
    // an empty array comes back as an empty list.
    accesses["WorkspacesMetadatas"] = nullptr;
  }
  accesses["WorkspacesRights"] = DeviceAccesses.WorkspacesRights ? WriteRights(*DeviceAccesses.WorkspacesRights) : json::Json(nullptr);
  accesses["ParentOrganizationId"] = Opt(DeviceAccesses.ParentOrganizationId);
  json::Json j = json::Json::object();
  j["AccessTokenIdentity"] = identity;
  j["DeviceAccesses"] = accesses;
  return json::Dump(j);
}

std::unique_ptr<Device> Device::FromJson(const std::string& text) {
  const auto j = json::ParseSecret(text);
  if (!j.is_object()) throw json::JsonException("The stored device is not a JSON object");
  // The device starts with default parts, and a missing or wrongly typed section leaves its part
  // at those defaults.
  auto device = std::make_unique<Device>();
  if (j.contains("AccessTokenIdentity") && j["AccessTokenIdentity"].is_object()) device->AccessTokenIdentity->Read(j["AccessTokenIdentity"]);
  if (j.contains("DeviceAccesses") && j["DeviceAccesses"].is_object()) {
    const auto& a = j["DeviceAccesses"];
    if (a.contains("WorkspacesMetadatas") && a["WorkspacesMetadatas"].is_array()) {
      std::vector<std::pair<std::string, WorkspaceMetadata>> list;
      // Entries that are not a pair led by a string are skipped, but a pair whose metadata has no
      // id makes ReadWorkspace throw and the whole load fail.
      for (const auto& entry : a["WorkspacesMetadatas"])
        if (entry.is_array() && entry.size() == 2 && entry[0].is_string())
          list.emplace_back(entry[0].get<std::string>(), ReadWorkspace(entry[1]));
      device->DeviceAccesses.WorkspacesMetadatas = std::move(list);
    }
    // ReadRights throws for anything but an object, so a stored null must be kept from it.
    if (a.contains("WorkspacesRights") && a["WorkspacesRights"].is_object())
      device->DeviceAccesses.WorkspacesRights = ReadRights(a["WorkspacesRights"]);
    device->DeviceAccesses.ParentOrganizationId = OptString(a, "ParentOrganizationId");
  }
  return device;
}

}  // namespace identity
