#pragma once
// The workspace page: the workspaces of the signed-in user and of the registered device.
#include <map>
#include <optional>
#include <string>

#include "engine/core/Component.h"

namespace app {

class MyWorkspacesPageScript : public engine::Component {
 public:
  using WorkspaceMap = std::map<std::string, std::string>;

  void DisplayUserWorkspace(const std::optional<WorkspaceMap>& workspaces);
  void DisplayDeviceWorkspace(const std::optional<WorkspaceMap>& workspaces);

  const WorkspaceMap& UserWorkspaces() const { return user_; }
  const WorkspaceMap& DeviceWorkspaces() const { return device_; }

 private:
  WorkspaceMap user_, device_;
};

}  // namespace app
