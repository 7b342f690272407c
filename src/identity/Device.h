#pragma once
// The registered device: its identity (tokens from the authorization server, id, name, owning
// organisation, offline policy) and its accesses (workspaces, rights per workspace). Stored as
// compact JSON under "CurrentDevice".
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "identity/DeviceAuthenticationRequestHelper.h"
#include "identity/Identity.h"

namespace identity {

struct DevicePolicy {
  engine::json::TimeSpan AllowedOfflineDuration;
};

struct WorkspaceMetadata {
  std::string Id;
  std::string Name;
  std::optional<std::string> ParentGroupId;
  std::optional<long long> ExperienceCount;
};

class AccessTokenIdentity : public Identity {
 public:
  identity::IdentityType IdentityType() const override { return identity::IdentityType::AccessToken; }
  // Renews the token first when it is due (through Renew), then answers it. A failed renewal
  // fails this task.
  engine::Task<std::optional<std::string>> GetAccessTokenAsync() override;

  std::optional<std::string> ParentOrganizationDisplayName;
  std::optional<identity::DevicePolicy> DevicePolicy;

  // Set by the DeviceManager that holds this identity; empty: sent as stored.
  std::function<engine::Task<void>()> Renew;

  void UpdateToken(const AugmentedTokenResponse& answer);
  std::optional<engine::Clock::TimePoint> OfflineAccessExpirationTime() const;
  bool CanAccessContentOffline() const;

  void Write(engine::json::Json& j) const;
  void Read(const engine::json::Json& j);
};

struct Accesses {
  // Workspace id to metadata, in the order the server listed them.
  std::optional<std::vector<std::pair<std::string, WorkspaceMetadata>>> WorkspacesMetadatas;
  std::optional<std::map<std::string, std::map<WorkspaceRights, bool>>> WorkspacesRights;
  std::optional<std::string> ParentOrganizationId;

  // Main thread. False on any failure (the maps keep their values).
  engine::Task<bool> FetchWorkspacesMetadatas(std::shared_ptr<Identity> identity);
  // Lists each workspace's experiences into the device's catalogue; drafts only where the
  // device holds ReadDraft.
  engine::Task<bool> FetchExperiences(std::shared_ptr<Identity> identity);
  bool Can(WorkspaceRights right, const std::string& workspaceId) const;
};

class Device {
 public:
  Device() : AccessTokenIdentity(std::make_shared<identity::AccessTokenIdentity>()) {}
  explicit Device(const AugmentedTokenResponse& answer);

  std::shared_ptr<identity::AccessTokenIdentity> AccessTokenIdentity;
  Accesses DeviceAccesses;

  engine::Task<bool> FetchDeviceRightsAndInformation();
  engine::Task<bool> FetchDeviceInformationAsync();
  std::vector<std::pair<std::string, std::string>> GetWorskpacesName() const;
  bool Can(WorkspaceRights right, const std::string& workspaceId) const { return DeviceAccesses.Can(right, workspaceId); }

  std::string ToJson() const;
  // JsonException when the text does not parse.
  static std::unique_ptr<Device> FromJson(const std::string& text);
};

}  // namespace identity
