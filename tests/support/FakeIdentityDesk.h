#pragma once
// The fake web service's sign-in side: the token endpoint "/MorvelToken" (password, short-code
// and refresh-token grants, with every error kind), the experience list and the workspace list.
// Access tokens are "at-<n>", refresh tokens "rt-<n>"; a refresh token works once, so a second
// renewal with the same token is refused as a real server does.
//
//   web.identity().AddUser({.userName = "ann", .password = "pw", .id = "u1"});
//   web.identity().SetTokenStatus(500);                 // the next token answers fail
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

struct RecordedRequest;

class FakeIdentityDesk {
 public:
  struct User {
    std::string userName{};
    std::string password{};
    std::string id{};
    std::string displayName = "Test User";
    // JSON texts carried in the answer ("" leaves the member out).
    std::string groupRights = "{}";
    std::string systemRights = "[]";
    int expiresIn = 3600;
    // An "error" every grant of this user answers with (EmailNotValidated, PasswordExpired...).
    std::string error{};
    // This user's workspace list (JSON); "" serves the shared one (SetWorkspaceList).
    std::string workspaces{};
  };
  struct AccessCode {
    std::string code{};
    // "ExperienceLaunchToken", "xApiLaunchToken", "AuthToken" (signs in userName), "DeviceToken"...
    std::string type = "ExperienceLaunchToken";
    std::string experienceId{};
    std::string language = "en";
    std::string userName{};      // for "AuthToken"
    std::string xapiContext{};   // for "xApiLaunchToken"
  };

  void AddUser(User user);
  void AddAccessCode(AccessCode code);
  // Every token answer: this "error" with status 400 (none: normal answers).
  void SetTokenError(std::optional<std::string> error);
  // Every token answer: this status with an empty JSON object (0: normal answers).
  void SetTokenStatus(int status);
  // Changes a user's error after sign-in (for renewals).
  void SetUserError(const std::string& userName, std::string error);
  // The bodies of GET /Home/ListAllExperiences and /api/user/listExpandedRelationWorkspaces.
  void SetExperienceList(std::string json);
  void SetWorkspaceList(std::string json);
  // Every access and refresh token handed out so far.
  std::vector<std::string> IssuedTokens() const;
  int RefreshGrants() const;

  // The user name of a live "Bearer <token>" header, and whether that user holds the right on
  // the workspace (groupRights) and the system right (systemRights).
  std::optional<std::string> SignedInUser(const std::string& authorizationHeader) const;
  bool UserHasRights(const std::string& userName, const std::string& workspace, const std::string& workspaceRight,
                     const std::string& systemRight) const;

  // Answers a request it serves (status and JSON body); false for other paths.
  bool Handle(const RecordedRequest& request, int& status, std::string& body);

 private:
  std::string Issue(const User& user, const std::string& type);
  const User* UserByAccessToken(const std::string& header) const;

  mutable std::mutex m_;
  std::vector<User> users_;
  std::vector<AccessCode> codes_;
  std::optional<std::string> tokenError_;
  int tokenStatus_ = 0;
  std::string experiences_ = "[]";
  std::string workspaces_ = "[]";
  int next_ = 1;
  int refreshGrants_ = 0;
  std::map<std::string, std::string> liveAccess_;   // access token -> user name
  std::map<std::string, std::string> liveRefresh_;  // refresh token -> user name
  std::vector<std::string> issued_;
};

}  // namespace testing_support
