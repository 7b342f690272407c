#pragma once
// The fake web service's device side: the authorization server of the device flow
// ("/connect/deviceauthorization", "/connect/token" with the device-code and refresh-token
// grants) and the endpoints a registered device calls (its workspaces, rights, experiences,
// "/api/DeviceApi/Me", its organisation, the information push). Access tokens are "dat-<n>",
// refresh tokens "drt-<n>"; a refresh token works once, as on a real server.
//
//   web.authorization().ScriptDeviceToken({"authorization_pending", "slow_down"});  // then success
//   web.authorization().AddWorkspace({.id = "w1", .name = "First"});
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

struct RecordedRequest;

class FakeAuthorizationServer {
 public:
  struct Workspace {
    std::string id{};
    std::string name{};
    // Server right strings to the answer of BatchedCanMultiple.
    std::map<std::string, bool> rights{{"experiences/read", true}};
    // The body of FetchExperiencesByWorkspace.
    std::string experiences = "[]";
  };

  void SetUserCode(std::string code);
  // none: the answer carries no interval.
  void SetInterval(std::optional<int> seconds);
  // The device authorization answers this error (400).
  void SetAuthorizationError(std::optional<std::string> error);
  // The next device-code grant answers, in order ("" is a success); once used up, successes.
  void ScriptDeviceToken(std::vector<std::string> errors);
  // The next refresh-token grant answers, in order ("" is a normal renewal).
  void ScriptRefresh(std::vector<std::string> errors);
  // Lifetime of the tokens handed out; none leaves "expires_in" out.
  void SetExpiresIn(std::optional<int> seconds);
  // Each token answer waits this long first (to let requests overlap).
  void SetTokenDelayMs(int ms);
  void AddWorkspace(Workspace workspace);
  void ClearWorkspaces();
  // "GET /api/DeviceApi/Me" answers this status (0: normal answers).
  void SetMeStatus(int status);
  void SetDevice(std::string id, std::string name, std::string organisationId, std::string organisationName,
                 std::optional<std::string> allowedOffline);

  int DeviceCodeGrants() const;
  int RefreshGrants() const;
  std::vector<std::string> Pushes() const;
  std::vector<std::string> IssuedAccessTokens() const;

  bool Handle(const RecordedRequest& request, int& status, std::string& body);

 private:
  std::string IssueToken();
  bool Authorized(const RecordedRequest& request) const;

  mutable std::mutex m_;
  std::string userCode_ = "ab3x9k";
  std::optional<int> interval_ = 5;
  std::optional<std::string> authorizationError_;
  std::vector<std::string> deviceScript_;
  std::vector<std::string> refreshScript_;
  std::optional<int> expiresIn_ = 3600;
  int tokenDelayMs_ = 0;
  int meStatus_ = 0;
  std::vector<Workspace> workspaces_;
  std::string deviceId_ = "dev-1", deviceName_ = "Headset 1", orgId_ = "org-1", orgName_ = "Acme Training";
  std::optional<std::string> allowedOffline_ = "1.00:00:00";
  int next_ = 1;
  int deviceGrants_ = 0;
  int refreshGrants_ = 0;
  std::set<std::string> liveAccess_, liveRefresh_;
  std::vector<std::string> issued_;
  std::vector<std::string> pushes_;
  std::set<std::string> deviceCodes_;
};

}  // namespace testing_support
