/*
 * Answers sign-in and list requests from memory, as an authorization server would. Tests first
 * fill in users and codes; a request then enters through Handle, which finds the user behind a
 * password, code or refresh token and has Issue mint a new token pair. Those tokens are kept as
 * live, so later list requests resolve their bearer header back to a user. The public methods take
 * the same non-recursive mutex, while the private helpers expect it to be held already, so Handle
 * must not call a public method.
 */
#include "support/FakeIdentityDesk.h"

#include <nlohmann/json.hpp>

#include "support/FakeWebService.h"

namespace testing_support {

namespace {

// The same text fills both members, so a caller can match on either one.
std::string Error(const std::string& error) { return nlohmann::json{{"error", error}, {"error_description", error}}.dump(); }

}  // namespace

void FakeIdentityDesk::AddUser(User user) {
  std::lock_guard lock(m_);
  users_.push_back(std::move(user));
}
void FakeIdentityDesk::AddAccessCode(AccessCode code) {
  std::lock_guard lock(m_);
  codes_.push_back(std::move(code));
}
void FakeIdentityDesk::SetTokenError(std::optional<std::string> error) {
  std::lock_guard lock(m_);
  tokenError_ = std::move(error);
}
void FakeIdentityDesk::SetTokenStatus(int status) {
  std::lock_guard lock(m_);
  tokenStatus_ = status;
}
void FakeIdentityDesk::SetUserError(const std::string& userName, std::string error) {
  std::lock_guard lock(m_);
  // Every user of that name is changed, and an unknown name changes nothing. Tokens already issued
  // stay live.
  for (auto& u : users_)
    if (u.userName == userName) u.error = error;
}
void FakeIdentityDesk::SetExperienceList(std::string json) {
  std::lock_guard lock(m_);
  experiences_ = std::move(json);
}
void FakeIdentityDesk::SetWorkspaceList(std::string json) {
  std::lock_guard lock(m_);
  workspaces_ = std::move(json);
}
std::vector<std::string> FakeIdentityDesk::IssuedTokens() const {
  std::lock_guard lock(m_);
  return issued_;
}
int FakeIdentityDesk::RefreshGrants() const {
  std::lock_guard lock(m_);
  return refreshGrants_;
}

// Called with the lock held. One counter value is shared by both tokens of a pair, so the first
// sign-in of user u1 gives at-1-u1 and rt-1-u1, and the next pair carries 2.
std::string FakeIdentityDesk::Issue(const User& user, const std::string& type) {
  const std::string at = "at-" + std::to_string(next_) + "-" + user.id;
  const std::string rt = "rt-" + std::to_string(next_) + "-" + user.id;
  ++next_;
  liveAccess_[at] = user.userName;
  liveRefresh_[rt] = user.userName;
  issued_.push_back(at);
  issued_.push_back(rt);
  nlohmann::json j{{"access_token", at},          {"token_type", "Bearer"},        {"refresh_token", rt},
                   {"expires_in", user.expiresIn}, {"user_id", user.id},           {"user_display_name", user.displayName},
                   {"type", type},                {"user_parent_organization_id", "org-1"}};
  // The rights travel as a string holding JSON text, not as a nested object, so the client has to
  // parse them a second time.
  if (!user.groupRights.empty()) j["group_rights"] = user.groupRights;
  if (!user.systemRights.empty()) j["system_rights"] = user.systemRights;
  return j.dump();
}

// Called with the lock held. The returned pointer refers into users_, where a later AddUser may
// move the elements, so it must not outlive the lock.
const FakeIdentityDesk::User* FakeIdentityDesk::UserByAccessToken(const std::string& header) const {
  if (header.rfind("Bearer ", 0) != 0) return nullptr;
  auto it = liveAccess_.find(header.substr(7));
  if (it == liveAccess_.end()) return nullptr;
  for (const auto& u : users_)
    if (u.userName == it->second) return &u;
  return nullptr;
}

std::optional<std::string> FakeIdentityDesk::SignedInUser(const std::string& authorizationHeader) const {
  std::lock_guard lock(m_);
  const User* user = UserByAccessToken(authorizationHeader);
  return user ? std::optional(user->userName) : std::nullopt;
}

bool FakeIdentityDesk::UserHasRights(const std::string& userName, const std::string& workspace,
                                     const std::string& workspaceRight, const std::string& systemRight) const {
  std::lock_guard lock(m_);
  for (const auto& u : users_) {
    if (u.userName != userName) continue;
    // Parsing runs without exceptions: malformed text gives a discarded value, which fails the
    // type checks below and so grants nothing.
    const auto group = nlohmann::json::parse(u.groupRights.empty() ? "{}" : u.groupRights, nullptr, false);
    const auto system = nlohmann::json::parse(u.systemRights.empty() ? "[]" : u.systemRights, nullptr, false);
    bool inWorkspace = false, inSystem = false;
    if (group.is_object() && group.contains(workspace) && group[workspace].is_array())
      for (const auto& r : group[workspace]) inWorkspace = inWorkspace || (r.is_string() && r == workspaceRight);
    if (system.is_array())
      for (const auto& r : system) inSystem = inSystem || (r.is_string() && r == systemRight);
    // Both rights are required; holding just one of them gives false.
    return inWorkspace && inSystem;
  }
  return false;
}

bool FakeIdentityDesk::Handle(const RecordedRequest& request, int& status, std::string& body) {
  std::lock_guard lock(m_);
  if (request.method == "GET" && (request.path == "/Home/ListAllExperiences" ||
                                  request.path == "/api/user/listExpandedRelationWorkspaces")) {
    const User* user = UserByAccessToken(request.Header("Authorization").value_or(""));
    if (!user) {
      status = 401;
      body = Error("Unauthorized");
      return true;
    }
    status = 200;
    if (request.path == "/Home/ListAllExperiences") body = experiences_;
    else body = user->workspaces.empty() ? workspaces_ : user->workspaces;
    return true;
  }
  if (request.method != "POST" || request.path != "/MorvelToken") return false;
  // A forced status wins over a forced error, and both are tested before the form is read, so such
  // answers neither use up a refresh token nor count as a refresh grant.
  if (tokenStatus_) {
    status = tokenStatus_;
    body = "{}";
    return true;
  }
  // Refusals below only fill the body and rely on this 400; the success branches overwrite it.
  status = 400;
  if (tokenError_) {
    body = Error(*tokenError_);
    return true;
  }
  auto form = FakeWebService::ParseForm(request.body);
  if (form["client_id"] != "morvel_player") {
    body = Error("InvalidClientId");
    return true;
  }
  const std::string grant = form["grant_type"];
  const User* user = nullptr;
  std::string type = "AuthToken";
  if (grant == "password") {
    for (const auto& u : users_)
      if (u.userName == form["username"]) user = &u;
    if (!user) {
      body = Error("UnknownUser");
      return true;
    }
    if (user->password != form["password"]) {
      body = Error("InvalidPassword");
      return true;
    }
  } else if (grant == "short_code") {
    const AccessCode* code = nullptr;
    for (const auto& c : codes_)
      if (c.code == form["code"]) code = &c;
    if (!code) {
      body = Error("TokenNotFound");
      return true;
    }
    if (code->type == "AuthToken") {
      for (const auto& u : users_)
        if (u.userName == code->userName) user = &u;
    } else {
      // These codes answer without a user entry. Their access token is listed as issued but not
      // entered in liveAccess_, so it opens neither list endpoint. The code stays in codes_ and
      // can be presented again.
      nlohmann::json j{{"type", code->type}, {"experience_id", code->experienceId}, {"language", code->language},
                       {"user_id", "code-user"}, {"user_display_name", "Guest"}, {"access_token", "at-code-" + code->code}};
      issued_.push_back("at-code-" + code->code);
      if (!code->xapiContext.empty()) j["xapi_context"] = code->xapiContext;
      status = 200;
      body = j.dump();
      return true;
    }
  } else if (grant == "refresh_token") {
    // Counted before the lookup, so a refused renewal counts too.
    ++refreshGrants_;
    auto it = liveRefresh_.find(form["refresh_token"]);
    if (it == liveRefresh_.end()) {
      body = Error("TokenNotFound");
      return true;
    }
    // The name is copied first because erasing the entry invalidates the iterator.
    const std::string name = it->second;
    liveRefresh_.erase(it);  // a refresh token works once
    for (const auto& u : users_)
      if (u.userName == name) user = &u;
    type = "Refreshtoken";
  } else {
    body = Error("InvalidRequest");
    return true;
  }
  if (!user) {
    body = Error("UnknownUser");
    return true;
  }
  // Checked after the refresh token was erased, so a renewal refused here has still used up its
  // token.
  if (!user->error.empty()) {
    body = Error(user->error);
    return true;
  }
  status = 200;
  body = Issue(*user, type);
  return true;
}

}  // namespace testing_support
