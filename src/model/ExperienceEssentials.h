#pragma once
// The experience document: one per experience and language.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Experience.h"
#include "model/ResourceManifest.h"

namespace model {

// One learner of the registration list.
struct UserBasicInfo {
  std::string Id;  // "id"
  std::optional<std::string> DisplayName;
  template <class Self = void>
  static auto JsonMembers();
};

class ExperienceEssentials {
 public:
  ExperienceEssentials() = default;
  ExperienceEssentials(std::shared_ptr<model::Experience> experience,
                       std::shared_ptr<model::ResourceManifest> resourceManifest,
                       std::optional<std::vector<UserBasicInfo>> userList)
      : Experience(std::move(experience)), ResourceManifest(std::move(resourceManifest)), UserList(std::move(userList)) {}

  std::shared_ptr<model::Experience> Experience;                // "experience", required
  std::shared_ptr<model::ResourceManifest> ResourceManifest;    // "resourceManifest", required
  std::optional<std::vector<UserBasicInfo>> UserList;           // "userList", left out when null

  template <class Self = void>
  static auto JsonMembers();
};

}  // namespace model
