/*
 * Plays the server side of a device sign-in in memory: it hands out device codes, exchanges them
 * for tokens, renews those and answers the API calls made with them. Tests choose the answers
 * through the setters and read back counts, tokens and pushed bodies. Handle() picks the answer by
 * method and path; an access token it issued is what opens the API paths later. Setters, getters
 * and Handle() share their state under m_, so a test may change it while requests are being
 * served.
 */
#include "support/FakeAuthorizationServer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

#include "support/FakeWebService.h"

namespace testing_support {

namespace {

std::string Error(const std::string& error) { return nlohmann::json{{"error", error}}.dump(); }

}  // namespace

void FakeAuthorizationServer::SetUserCode(std::string code) { std::lock_guard l(m_); userCode_ = std::move(code); }
void FakeAuthorizationServer::SetInterval(std::optional<int> s) { std::lock_guard l(m_); interval_ = s; }
void FakeAuthorizationServer::SetAuthorizationError(std::optional<std::string> e) { std::lock_guard l(m_); authorizationError_ = std::move(e); }
// Each exchange of a known code uses up one entry as its error; an empty entry or an exhausted
// script means success. With {"authorization_pending", "slow_down"} the first two polls get status
// 400 and the third gets tokens.
void FakeAuthorizationServer::ScriptDeviceToken(std::vector<std::string> e) { std::lock_guard l(m_); deviceScript_ = std::move(e); }
void FakeAuthorizationServer::ScriptRefresh(std::vector<std::string> e) { std::lock_guard l(m_); refreshScript_ = std::move(e); }
void FakeAuthorizationServer::SetExpiresIn(std::optional<int> s) { std::lock_guard l(m_); expiresIn_ = s; }
void FakeAuthorizationServer::SetTokenDelayMs(int ms) { std::lock_guard l(m_); tokenDelayMs_ = ms; }
void FakeAuthorizationServer::AddWorkspace(Workspace w) { std::lock_guard l(m_); workspaces_.push_back(std::move(w)); }
void FakeAuthorizationServer::ClearWorkspaces() { std::lock_guard l(m_); workspaces_.clear(); }
void FakeAuthorizationServer::SetMeStatus(int status) { std::lock_guard l(m_); meStatus_ = status; }
void FakeAuthorizationServer::SetDevice(std::string id, std::string name, std::string orgId, std::string orgName,
                                        std::optional<std::string> allowedOffline) {
  std::lock_guard l(m_);
  deviceId_ = std::move(id);
  deviceName_ = std::move(name);
  orgId_ = std::move(orgId);
  orgName_ = std::move(orgName);
  allowedOffline_ = std::move(allowedOffline);
}
int FakeAuthorizationServer::DeviceCodeGrants() const { std::lock_guard l(m_); return deviceGrants_; }
int FakeAuthorizationServer::RefreshGrants() const { std::lock_guard l(m_); return refreshGrants_; }
std::vector<std::string> FakeAuthorizationServer::Pushes() const { std::lock_guard l(m_); return pushes_; }
std::vector<std::string> FakeAuthorizationServer::IssuedAccessTokens() const { std::lock_guard l(m_); return issued_; }

// The caller must hold m_. The counter is shared with the device codes, so dc-5 may be followed by
// dat-6 and drt-6.
std::string FakeAuthorizationServer::IssueToken() {
  const int n = next_++;
  const std::string access = "dat-" + std::to_string(n), refresh = "drt-" + std::to_string(n);
  liveAccess_.insert(access);
  liveRefresh_.insert(refresh);
  issued_.push_back(access);
  nlohmann::json j{{"access_token", access}, {"refresh_token", refresh}, {"token_type", "Bearer"}};
  if (expiresIn_) j["expires_in"] = *expiresIn_;
  return j.dump();
}

// The caller must hold m_. Only the exact prefix "Bearer " counts; its 7 characters are cut off
// before the token is looked up among those issued.
bool FakeAuthorizationServer::Authorized(const RecordedRequest& request) const {
  auto header = request.Header("Authorization");
  return header && header->rfind("Bearer ", 0) == 0 && liveAccess_.count(header->substr(7));
}

// Returns true when the request was answered. On false, status and body are untouched, so the
// caller can answer it some other way.
bool FakeAuthorizationServer::Handle(const RecordedRequest& request, int& status, std::string& body) {
  const std::string& path = request.path;
  if (request.method == "POST" && path == "/connect/deviceauthorization") {
    std::lock_guard l(m_);
    auto form = FakeWebService::ParseForm(request.body);
    if (form["client_id"] != "morvel_player") {
      status = 400;
      body = Error("invalid_client");
    } else if (authorizationError_) {
      status = 400;
      body = Error(*authorizationError_);
    } else {
      const std::string code = "dc-" + std::to_string(next_++);
      deviceCodes_.insert(code);
      nlohmann::json j{{"device_code", code}, {"user_code", userCode_}, {"verification_uri", "https://example.invalid/device"},
                       {"expires_in", 900}};
      // Left out when unset, so that a test can see what the client does without an interval.
      if (interval_) j["interval"] = *interval_;
      status = 200;
      body = j.dump();
    }
    return true;
  }
  if (request.method == "POST" && path == "/connect/token") {
    int delay = 0;
    {
      std::lock_guard l(m_);
      // The delay is copied under the lock but slept without it, so that other requests and the
      // test's setters are not held up meanwhile.
      delay = tokenDelayMs_;
    }
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    std::lock_guard l(m_);
    auto form = FakeWebService::ParseForm(request.body);
    std::string error;
    if (form["client_id"] != "morvel_player") {
      error = "invalid_client";
    } else if (form["grant_type"] == "urn:ietf:params:oauth:grant-type:device_code") {
      // Counts attempts, refused ones included, so a test can tell how often the client polled.
      ++deviceGrants_;
      if (!deviceCodes_.count(form["device_code"])) error = "invalid_grant";
      else if (!deviceScript_.empty()) {
        error = deviceScript_.front();
        deviceScript_.erase(deviceScript_.begin());
      }
    } else if (form["grant_type"] == "refresh_token") {
      ++refreshGrants_;
      // A scripted error is taken before the token is looked at, so the refresh token stays valid
      // and the client can try again with it.
      if (!refreshScript_.empty()) {
        error = refreshScript_.front();
        refreshScript_.erase(refreshScript_.begin());
      }
      // The erase both checks the refresh token and spends it: using drt-6 a second time gives
      // invalid_grant.
      if (error.empty() && !liveRefresh_.erase(form["refresh_token"])) error = "invalid_grant";
    } else {
      error = "unsupported_grant_type";
    }
    status = error.empty() ? 200 : 400;
    // Tokens are made only on success, so a refused request leaves nothing in the issued list.
    body = error.empty() ? IssueToken() : Error(error);
    return true;
  }

  std::lock_guard l(m_);
  const bool deviceCall = Authorized(request);
  const bool devicePath = path == "/api/user/BatchedCanMultiple" || path == "/api/experienceApi/FetchExperiencesByWorkspace" ||
                          path == "/api/DeviceApi/Me" || path == "/api/group/GetGroupMetadataById" ||
                          path == "/api/DeviceApi/UpdateDeviceMetadata";
  // The workspace list is the sign-in desk's for users; a device bearer gets the device's.
  if (!devicePath && !(deviceCall && path == "/api/user/listExpandedRelationWorkspaces")) return false;
  // The workspace list never gets here without a device bearer, as it returned false above; the
  // device's own paths get a 401.
  if (!deviceCall) {
    status = 401;
    body = Error("unauthorized");
    return true;
  }
  status = 200;
  const auto query = FakeWebService::ParseForm(request.query);
  if (path == "/api/user/listExpandedRelationWorkspaces") {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& w : workspaces_)
      list.push_back({{"id", w.id}, {"name", w.name}, {"parentGroupId", orgId_}, {"experienceCount", nullptr}});
    body = list.dump();
  } else if (path == "/api/user/BatchedCanMultiple") {
    // Parsing without exceptions: a malformed body gives a value that is not an object and ends in
    // the 400 below.
    const auto j = nlohmann::json::parse(request.body, nullptr, false);
    nlohmann::json answer = nlohmann::json::object();
    if (j.is_object() && j.contains("resourceIds") && j["resourceIds"].is_array() && j.contains("rightIds"))
      for (const auto& id : j["resourceIds"]) {
        nlohmann::json rights = nlohmann::json::object();
        for (const auto& w : workspaces_)
          if (w.id == id)
            for (const auto& r : j["rightIds"]) {
              auto it = w.rights.find(r.get<std::string>());
              // A right that the workspace does not list is answered false instead of being left
              // out.
              rights[r.get<std::string>()] = it != w.rights.end() && it->second;
            }
        // An id that matches no workspace still gets an entry, an empty object.
        answer[id.get<std::string>()] = rights;
      }
    else
      status = 400;
    body = answer.dump();
  } else if (path == "/api/experienceApi/FetchExperiencesByWorkspace") {
    // The answer for an unknown workspace; a known one sends its experiences text as it stands.
    body = "[]";
    for (const auto& w : workspaces_)
      if (w.id == query.at("workspaceId")) body = w.experiences;
  } else if (path == "/api/DeviceApi/Me") {
    // Zero means the normal answer; any other value is sent as the status.
    if (meStatus_) {
      status = meStatus_;
      body = Error("status");
    } else {
      nlohmann::json policy = nlohmann::json::object();
      if (allowedOffline_) policy["allowedOfflineDuration"] = *allowedOffline_;
      // Without an allowed offline duration the whole policy is null, not an empty object.
      body = nlohmann::json{{"deviceId", deviceId_}, {"displayName", deviceName_}, {"parentOrganizationId", orgId_},
                            {"devicePolicy", allowedOffline_ ? policy : nlohmann::json(nullptr)}}
                 .dump();
    }
  } else if (path == "/api/group/GetGroupMetadataById") {
    // The name is given only when the request asks for the device's own organization; otherwise it
    // is empty.
    body = nlohmann::json{{"id", orgId_}, {"name", query.count("groupId") && query.at("groupId") == orgId_ ? orgName_ : ""}}.dump();
  } else {
    if (request.method != "POST") status = 405;
    // Kept as raw text, so that Pushes() shows a test exactly what was sent.
    pushes_.push_back(request.body);
    body = "{}";
  }
  return true;
}

}  // namespace testing_support
