#include "app/pages/MyWorkspacesPageScript.h"

namespace app {

void MyWorkspacesPageScript::DisplayUserWorkspace(const std::optional<WorkspaceMap>& workspaces) {
  user_ = workspaces.value_or(WorkspaceMap{});
}

void MyWorkspacesPageScript::DisplayDeviceWorkspace(const std::optional<WorkspaceMap>& workspaces) {
  device_ = workspaces.value_or(WorkspaceMap{});
}

}  // namespace app
