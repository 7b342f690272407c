#pragma once
// The principals that call the server: a signed-in user or a registered device, each with an
// access token, its lifetime and a refresh token; the token endpoint's answer; and the JSON
// form kept in the secure preferences ("CurrentUser").
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/IdentityType.h"
#include "engine/core/Clock.h"
#include "engine/core/Task.h"
#include "engine/json/Json.h"
#include "engine/json/TimeSpan.h"
#include "identity/Rights.h"

namespace identity {

class Identity {
 public:
  virtual ~Identity() = default;
  virtual identity::IdentityType IdentityType() const = 0;
  // The token to send with a request.
  virtual engine::Task<std::optional<std::string>> GetAccessTokenAsync() = 0;

  std::string Id;
  std::optional<std::string> RefreshToken;
  std::optional<std::string> AccessToken;
  std::optional<std::string> DisplayName;
  // When the current access token arrived.
  engine::Clock::TimePoint AuthTokenRetrievedTime{};
  engine::json::TimeSpan ExpiresIn;

  static constexpr double RefreshTokenValidityPercentage = 0.8;
  engine::Clock::TimePoint ExpirationDate() const;
  // Retrieval time + 0.8 of the lifetime.
  engine::Clock::TimePoint RefreshNeededTime() const;
  // false without an access token; else whether now is strictly later than RefreshNeededTime - 1 s.
  bool DoesAccessTokenNeedRefresh() const;

 protected:
  // The members of this class, written into j (both computed dates included).
  void WriteBase(engine::json::Json& j) const;
  void ReadBase(const engine::json::Json& j);
};

// The answer of the token endpoint; every member is optional.
struct Token {
  enum class VolatileEntityType {
    AuthToken = 0,
    ExperienceLaunchToken = 1,
    Refreshtoken = 2,
    xApiLaunchToken = 3,
    DeviceToken = 4,
    RegisterDevice = 5,
  };

  std::optional<std::string> access_token, token_type, refresh_token;
  std::optional<int> expires_in;
  std::optional<std::string> error, error_description, user_id, user_display_name, device_id, device_display_name,
      group_rights, system_rights, experience_id, type, language, xapi_context, endpoint, user_parent_organization_id;

  // JsonException when the text is not a JSON object or a member has the wrong kind.
  static Token Parse(const std::string& text);
  // The kind named by "type" (exact name or number); none when it names no kind.
  std::optional<int> TypeValue() const;
};

class UserIdentity : public Identity {
 public:
  identity::IdentityType IdentityType() const override { return identity::IdentityType::User; }
  // A user's token is renewed only by the sign-in service; it is sent as stored.
  engine::Task<std::optional<std::string>> GetAccessTokenAsync() override;

  // Workspace id to workspace name.
  std::map<std::string, std::string> WorkspaceNames;
  std::optional<std::map<std::string, std::vector<WorkspaceRights>>> GroupRights;
  std::optional<std::vector<identity::SystemRights>> SystemRights;
  std::optional<engine::json::Json> xApiContext;
  std::optional<std::string> ParentOrganizationId;

  // Ids, tokens, lifetime and organisation from the answer; no rights, names or retrieval time.
  static std::shared_ptr<UserIdentity> FromToken(const Token& token);

  // The compact JSON form.
  std::string ToJson() const;
  // Reads the stored form; the class follows "IdentityType" (a missing or unknown one is a user).
  // JsonException when the text does not parse; none when it is a device identity.
  static std::shared_ptr<UserIdentity> FromJson(const std::string& text);
};

}  // namespace identity
