#pragma once
// The stored user of earlier versions ("user.json"): the user identity's members plus the
// experience list and the workspace tables kept beside it. Read once by the start-up migration.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "identity/Identity.h"
#include "model/Experience.h"

namespace identity {

class OldUserData : public UserIdentity {
 public:
  std::vector<model::Experience> Experiences;
  std::optional<std::string> TrackedUser;
  std::optional<std::string> AuthenticatedUser;
  // Workspace id to role names.
  std::map<std::string, std::vector<std::string>> Roles;
  // Workspace id to workspace name.
  std::map<std::string, std::string> Groups;

  // none for the JSON literal null; JsonException for a text that does not parse.
  static std::optional<OldUserData> Parse(const std::string& text);
};

}  // namespace identity
