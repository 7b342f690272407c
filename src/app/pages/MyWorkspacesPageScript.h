#pragma once
// The workspace page: the workspaces of the signed-in user and of the registered device, each
// list ordered by name; picking a tile applies the selection through the main component.
#include <map>
#include <optional>
#include <string>

#include "common/IdentityType.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2.h"

namespace engine {
class Button;
class RectTransform;
class SceneObject;
class Text;
}  // namespace engine

namespace app {

// The references of one workspace tile.
class WorkspaceTileScript : public engine::Component {
 public:
  engine::Handle<engine::Text> WorkspaceName;
  engine::Handle<engine::Button> WorkspaceTileButton;
};

// One identity's list of workspaces.
class IdentityWorkspaceListScript : public engine::Component {
 public:
  using WorkspaceMap = std::map<std::string, std::string>;

  engine::Handle<engine::SceneObject> WorkspaceTileList;
  engine::Handle<engine::Text> OrganizationName;
  std::string WorkspaceTilePrefab = "Gui/Prefabs/MyWorkspaces/WorkspaceTile";
  engine::Vector2 WorkspaceTileSize{360, 180};

  // Rebuilds the list; hides it when there is nothing to show.
  void DisplayWorkspaces(const std::optional<WorkspaceMap>& workspaces, identity::IdentityType identityType);
  void AddWorkspace(const std::string& id, const std::string& name, identity::IdentityType identityType);
  void SelectWorkspace(const std::string& id, identity::IdentityType identityType);
};

class MyWorkspacesPageScript : public engine::Component {
 public:
  using WorkspaceMap = IdentityWorkspaceListScript::WorkspaceMap;

  engine::Handle<engine::RectTransform> WorkspacesRectTransform;
  engine::Vector2 workspaceTileSize{360, 180};
  engine::Handle<IdentityWorkspaceListScript> UserWorkspaceList, DeviceWorkspaceList;

  void DisplayUserWorkspace(const std::optional<WorkspaceMap>& workspaces);
  void DisplayDeviceWorkspace(const std::optional<WorkspaceMap>& workspaces);
  void Start() override;
};

// Shown only while no user is signed in.
class SamplesButtonScript : public engine::Component {
 public:
  engine::Handle<engine::SceneObject> Button;
  void OnClick();
  void Update() override;
};

// Opens the access-code page.
class LaunchExperienceButtonScript : public engine::Component {
 public:
  void GoToCodePage();
};

}  // namespace app
