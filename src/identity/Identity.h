#pragma once
// A principal that calls the server: an id, a display name and an access token with its lifetime.
#include <map>
#include <optional>
#include <string>

#include "engine/core/Clock.h"
#include "engine/json/TimeSpan.h"
#include "identity/IdentityType.h"

namespace identity {

class Identity {
 public:
  virtual ~Identity() = default;
  virtual identity::IdentityType IdentityType() const = 0;

  std::string Id;
  std::optional<std::string> RefreshToken;
  std::optional<std::string> AccessToken;
  std::optional<std::string> DisplayName;
  engine::Clock::TimePoint AuthTokenRetrievedTime{};
  engine::json::TimeSpan ExpiresIn;

  engine::Clock::TimePoint ExpirationDate() const;
};

// The signed-in user.
class UserIdentity : public Identity {
 public:
  identity::IdentityType IdentityType() const override { return identity::IdentityType::User; }

  // Workspace id to workspace name.
  std::map<std::string, std::string> WorkspaceNames;
};

}  // namespace identity
