#pragma once
// The editor's experience component: the player's launch with the editor's steps. It keeps an
// unsimplified original copy of the document beside the simplified display copy the player
// shows, records every edit as a patch operation, saves them in one request, reloads after a
// conflict, navigates and adds or removes scenes, shows the radial menu on the main controller
// and runs the one-shot action of the next controller click.
//
// Every edit changes the original first, rebuilds the display object from a fresh clone of it
// and appends one operation to PendingChanges. A save sends a snapshot of the list and removes
// only what it sent, so edits made while it runs are kept for the next save.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/EditorParts.h"
#include "editor/EditorState.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Task.h"
#include "identity/Error.h"
#include "model/PatchRequest.h"
#include "model/Resource.h"
#include "model/TopicWorld.h"
#include "player/ExperienceScript.h"

namespace editor {

class EditWorldScript;

class EditExperienceScript : public player::ExperienceScript {
 public:
  // The current experience component when it is the editor's, else none.
  static EditExperienceScript* Current();

  bool radialMenuInitialized = false;
  std::shared_ptr<model::ExperienceEssentials> OriginalExperienceData;
  std::vector<std::shared_ptr<model::PatchOperation>> PendingChanges;

  // The radial menu (found under the main controller when not set) and the side panels; none
  // when the scene has them not.
  IRadialMenu* RadialMenu() const;
  void set_RadialMenu(engine::Component* menu);
  IEditorPanels* Panels() const;
  void set_Panels(engine::Component* panels);

  // Actions run once, in order, at the next press of the main controller's main input in a
  // later frame than the one they were added in.
  void AddNextClickAction(std::function<void()> action);
  bool HasNextClickAction() const { return !OnNextClickAction.empty(); }

  // --- Player slots ---
  content::ExperienceMetadataDownloadStrategy _metadataDownloadStrategy() const override;
  content::ExperienceMediaDownloadStrategy _mediaDownloadStrategy() const override;
  void OnExperienceDataChanged() override;
  bool ShouldActivateBottomGO() const override { return false; }
  // The controller (or the mouse standing in for it on a flat desktop) drives the editor.
  bool IsEditing() const override { return true; }
  void Update() override;
  void SendStartExperienceTelemetry() override;
  model::WorldSet GetAccessibleWorlds() override;
  engine::Task<void> DownloadExperienceAsync() override;
  bool IsMediaStereo(const std::string& mediaId) override;
  std::vector<std::pair<model::ResourceType, std::string>> GetResourcesToPrepare() override;
  player::WorldScript* AddWorldScript(engine::SceneObject& worldObject, const model::TopicWorld& world) override;
  void Reset(bool isRestart) override;
  // The main menu shows while the component edits.
  void OnEnable() override;
  void OnDisable() override;

  // The editor's main menu (BuildMainMenu); none in scenes without it.
  engine::Handle<engine::SceneObject> MainMenu;

  // --- Editing ---
  model::Target GetTarget() const;
  // Adds a scene of that type and enters it; the original copy's new world.
  std::shared_ptr<model::TopicWorld> CreateNewWorld(model::TopicWorld::WorldTypeEnum type);
  // Removes a scene, leaving it first when it is current; refused with one scene or while a
  // world change or a save runs.
  void Remove(EditWorldScript* worldScript);
  void RemoveScene(EditWorldScript* worldScript);
  void GoToNextWorld(std::function<void()> worldStartedCallback = nullptr);
  void GoToPreviousWorld(std::function<void()> worldStartedCallback = nullptr);
  void GoToWorldOffset(int offset, std::function<void()> worldStartedCallback);
  int VerifyWorldIndex(int index) const;
  // The editor's scene components, in the display document's order.
  std::vector<EditWorldScript*> EditWorlds() const;

  // --- Saving ---
  engine::Task<void> SaveExperienceAsync();
  engine::Task<void> RefreshExperience();
  // A pop-up with the error's texts; a button without a label is hidden. Its handle.
  engine::Handle<engine::Component> DisplayError(const identity::Error& error, std::optional<std::string> yesText,
                                                 std::function<void()> yesAction, std::optional<std::string> noText,
                                                 std::function<void()> noAction);
  // The radial menu on the main controller's object or its children, inactive ones included.
  IRadialMenu* GetRadialMenu() const;
  engine::Routine ShowSaveDonePopup(unsigned saveNumber);

 protected:
  std::unique_ptr<player::ExperienceState> CreateState(std::shared_ptr<model::ExperienceEssentials> document) override;

 private:
  std::vector<std::function<void()>> OnNextClickAction;
  std::uint64_t nextClickArmedFrame_ = 0;
  engine::Handle<engine::Component> radialMenu_, panels_;
  // Each save draws a number; a routine of an older save changes nothing.
  unsigned saveNumber_ = 0;
  engine::Handle<engine::Component> savingPopup_;
  void RunNextClickActions();
  // Navigation and exit wait while a save runs.
  engine::Routine RunWhenNotSaving(std::function<void()> action);
  void CloseSavingPopup();
  // The push answered 2xx; sent: the operations it carried.
  void CompleteSave(unsigned saveNumber, const std::vector<std::shared_ptr<model::PatchOperation>>& sent,
                    bool answerStored);
  // A pop-up whose only button ends the saving state: closed another way, it ends it too.
  void ShowSaveFailurePopup(unsigned saveNumber, const identity::Error& error, std::string buttonText,
                            std::function<void()> action);
  engine::Routine IdleWhenClosed(unsigned saveNumber, engine::Handle<engine::Component> popup,
                                 std::shared_ptr<bool> buttonPressed);
  // After a push: each world and view takes its original from the stored answer by id; false
  // when one has no counterpart there.
  bool RebindOriginals();
};

}  // namespace editor
