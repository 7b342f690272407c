/*
 * Fills the workspace page with one tile per workspace, in separate lists for the user and the
 * device. Start works out a tile size from the available area and hands it to both lists; each
 * Display call then rebuilds its list, and tiles made before Start keep the default size. A click
 * on a tile goes through SelectWorkspace to the main component with the workspace's id and the
 * identity type of its list. The two button scripts at the end also act through the main
 * component.
 */
#include "app/pages/MyWorkspacesPageScript.h"

#include <algorithm>
#include <vector>

#include "app/CultureCompare.h"
#include "app/MainScript.h"
#include "app/pages/Home.h"
#include "common/Config.h"
#include "devices/DeviceSettings.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "identity/DeviceManager.h"

namespace app {

void IdentityWorkspaceListScript::DisplayWorkspaces(const std::optional<WorkspaceMap>& workspaces,
                                                    identity::IdentityType identityType) {
  // No map and an empty map are treated alike. The old tiles are left in the hidden list and are
  // removed by the next call that has workspaces.
  if (!workspaces || workspaces->empty()) {
    sceneObject()->SetActive(false);
    return;
  }
  engine::Transform* list = WorkspaceTileList ? &WorkspaceTileList->transform() : &transform();
  // Works on a copy, because SetParent changes the children being walked. When WorkspaceTileList
  // is not set, the tiles sit directly under this object, and all of its children are removed.
  std::vector<engine::Transform*> old(list->children().begin(), list->children().end());
  for (engine::Transform* tile : old) {
    // Out of the list at once, so that tiles added in this frame are the only ones it holds.
    tile->SetParent(nullptr);
    engine::Destroy(tile->sceneObject());
  }
  // The map is ordered by id, and the stable sort keeps that order for equal names. Ids a, b and c
  // named Beta, Alpha and Beta come out as b, a, c.
  std::vector<std::pair<std::string, std::string>> ordered(workspaces->begin(), workspaces->end());
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return CultureCompare::Less(a.second, b.second); });
  if (engine::Text* heading = OrganizationName.get()) heading->set_enabled(false);
  for (const auto& [id, name] : ordered) AddWorkspace(id, name, identityType);
  sceneObject()->SetActive(true);
}

void IdentityWorkspaceListScript::AddWorkspace(const std::string& id, const std::string& name,
                                               identity::IdentityType identityType) {
  engine::Transform* list = WorkspaceTileList ? &WorkspaceTileList->transform() : &transform();
  engine::SceneObject* tile = engine::Instantiate(WorkspaceTilePrefab, list);
  if (!tile) return;
  tile->transform().set_localScale({1, 1, 1});
  if (auto* rect = dynamic_cast<engine::RectTransform*>(&tile->transform())) rect->set_sizeDelta(WorkspaceTileSize);
  auto* script = tile->GetComponent<WorkspaceTileScript>();
  // A tile without the script stays in the list at the right size, but gets no name and no click
  // handler.
  if (!script) return;
  if (engine::Text* label = script->WorkspaceName.get()) label->set_text(name);
  if (engine::Button* button = script->WorkspaceTileButton.get()) {
    // The handler holds a handle, so a click after the list is gone does nothing. It copies the id
    // because the reference points into a vector that ends with DisplayWorkspaces.
    engine::Handle<IdentityWorkspaceListScript> self(this);
    button->onClick.Subscribe([self, id, identityType] {
      if (self) self->SelectWorkspace(id, identityType);
    });
  }
}

void IdentityWorkspaceListScript::SelectWorkspace(const std::string& id, identity::IdentityType identityType) {
  if (MainScript* main = Config::mainScript.get()) main->ApplyGroupSelection(id, identityType);
}

void MyWorkspacesPageScript::DisplayUserWorkspace(const std::optional<WorkspaceMap>& workspaces) {
  if (auto* list = UserWorkspaceList.get()) list->DisplayWorkspaces(workspaces, identity::IdentityType::User);
}

void MyWorkspacesPageScript::DisplayDeviceWorkspace(const std::optional<WorkspaceMap>& workspaces) {
  auto* list = DeviceWorkspaceList.get();
  if (!list) return;
  MainScript* main = Config::mainScript.get();
  // Device workspaces are shown when online, or offline if the device manager allows it. Without a
  // main component neither can be known, and the list is hidden.
  const bool reachable = main && (main->IsOnline() || (main->DeviceManager && main->DeviceManager->CanAccessWorkspacesOffline()));
  if (reachable) list->DisplayWorkspaces(workspaces, identity::IdentityType::AccessToken);
  else list->sceneObject()->SetActive(false);
}

void MyWorkspacesPageScript::Start() {
  engine::Vector2 area = workspaceTileSize;
  if (auto* rect = WorkspacesRectTransform.get()) area = rect->size();
  workspaceTileSize = Home::TileSizeFor(area, Config::DeviceSettings().IsVR());
  // Only tiles added from now on take this size, since AddWorkspace reads it as it creates each
  // one.
  for (auto* list : {UserWorkspaceList.get(), DeviceWorkspaceList.get()})
    if (list) list->WorkspaceTileSize = workspaceTileSize;
}

void SamplesButtonScript::OnClick() {
  if (MainScript* main = Config::mainScript.get()) {
    // The click does not wait for the samples to appear; the task is dropped.
    engine::Task<void> shown = main->ShowSamples();
    (void)shown;
  }
}

void SamplesButtonScript::Update() {
  MainScript* main = Config::mainScript.get();
  // Tested every frame, so the button follows signing in and out with no event to subscribe to. It
  // also shows while there is no main component.
  if (engine::SceneObject* button = Button.get()) button->SetActive(!(main && main->CurrentUser));
}

void LaunchExperienceButtonScript::GoToCodePage() {
  if (MainScript* main = Config::mainScript.get()) main->ShowCode();
}

}  // namespace app
