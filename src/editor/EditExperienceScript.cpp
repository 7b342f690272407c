/*
 * Runs an experience in the editor on top of the player's script: it loads the document, builds
 * editable scenes, adds and removes them, and saves the edits. Two documents are kept side by
 * side, the live one that is shown and OriginalExperienceData, a deep copy without the editor's
 * display changes, and scene changes are applied to both. Each edit also queues a patch operation
 * in PendingChanges, which a save sends and then clears of what was sent.
 * EditorState::CurrentEditorMode serializes the work: while it is Saving, a second save is ignored
 * and moves between scenes wait. The save number marks which launch and save a resumed coroutine
 * belongs to, so late results are dropped.
 */
#include "editor/EditExperienceScript.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "app/MainScript.h"
#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "common/Config.h"
#include "common/ErrorReport.h"
#include "common/Strings.h"
#include "content/storage/MediaHelper.h"
#include "devices/DeviceHelper.h"
#include "devices/DeviceSettings.h"
#include "devices/IControls.h"
#include "devices/VRControllerScript.h"
#include "editor/CommonHelper.h"
#include "editor/EditHelper.h"
#include "editor/EditWorldScript.h"
#include "editor/IEditableTag.h"
#include "editor/MainMenuActions.h"
#include "editor/PatchException.h"
#include "editor/PatchHelper.h"
#include "editor/SceneCreationHelper.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "player/ExperienceState.h"
#include "player/tags/TopicScript.h"
#include "telemetry/InsightsManager.h"
#include "telemetry/TelemetryHelper.h"

namespace editor {

namespace {

using Insights = telemetry::InsightsManager;

template <class L>
void EraseWorldById(L& worlds, const std::string& id) {
  // Null entries are kept, since the test needs a world to compare its id.
  std::erase_if(worlds, [&](const std::shared_ptr<model::TopicWorld>& w) { return w && w->Id == id; });
}

}  // namespace

// Null when the running experience script is not an editor one, so callers have to check the
// result.
EditExperienceScript* EditExperienceScript::Current() {
  return dynamic_cast<EditExperienceScript*>(app::Config::experienceScript.get());
}

IRadialMenu* EditExperienceScript::RadialMenu() const {
  // The handle stores a plain component, and the cast across to the interface gives null if the
  // component does not implement it. The panels are read the same way.
  return radialMenu_ ? dynamic_cast<IRadialMenu*>(radialMenu_.get()) : nullptr;
}

void EditExperienceScript::set_RadialMenu(engine::Component* menu) { radialMenu_ = engine::Handle<engine::Component>(menu); }

IEditorPanels* EditExperienceScript::Panels() const {
  return panels_ ? dynamic_cast<IEditorPanels*>(panels_.get()) : nullptr;
}

void EditExperienceScript::set_Panels(engine::Component* panels) { panels_ = engine::Handle<engine::Component>(panels); }

void EditExperienceScript::AddNextClickAction(std::function<void()> action) {
  // An empty function would throw when called, so it is not queued.
  if (!action) return;
  // The press that asked for it (a button's click) must not run it.
  nextClickArmedFrame_ = engine::Time::frameCount();
  // The armed frame is shared by the whole list: adding an action also delays those already
  // waiting to a later frame than this one.
  OnNextClickAction.push_back(std::move(action));
}

// --- Player slots --------------------------------------------------------------------------------

content::ExperienceMetadataDownloadStrategy EditExperienceScript::_metadataDownloadStrategy() const {
  // RefreshExperience sets the Refreshing mode just before it reopens the experience, so that load
  // forces the metadata to be updated instead of checking for an update.
  return EditorState::CurrentEditorMode == EditorState::EditorMode::Refreshing
             ? content::ExperienceMetadataDownloadStrategy::ForceUpdate
             : content::ExperienceMetadataDownloadStrategy::AllMediaCheckOptionalUpdate;
}

content::ExperienceMediaDownloadStrategy EditExperienceScript::_mediaDownloadStrategy() const {
  return content::ExperienceMediaDownloadStrategy::AllMedia;
}

// Takes in a newly set document. The copy has to be made first: HideFloor and the visual world
// data are changes for display, and cloning after them would carry them into the originals that
// patches are built from.
void EditExperienceScript::OnExperienceDataChanged() {
  const auto& document = CurrentExperienceData();
  if (document && document->Experience) {
    OriginalExperienceData = CommonHelper::Clone(document);
    document->Experience->HideFloor = true;
    if (document->Experience->Worlds)
      for (const auto& world : *document->Experience->Worlds)
        if (world) EditHelper::InitializeVisualWorldData(*world);
  }
  // The base class runs on the document once its worlds are initialized.
  player::ExperienceScript::OnExperienceDataChanged();
  // Operations queued against the previous document do not apply to this one.
  PendingChanges.clear();
}

std::unique_ptr<player::ExperienceState> EditExperienceScript::CreateState(
    std::shared_ptr<model::ExperienceEssentials> document) {
  auto state = std::make_unique<player::EditExperienceState>(std::move(document), this);
  state->debugDependencies = true;
  return state;
}

void EditExperienceScript::Update() {
  player::ExperienceScript::Update();
  // The menu is shown once per launch; Reset clears the flag so that the next launch shows it
  // again.
  if (ExperienceStarted && !radialMenuInitialized) {
    // A menu given through set_RadialMenu is kept, and the controller is searched when there is
    // none.
    if (!RadialMenu()) radialMenu_ = engine::Handle<engine::Component>(dynamic_cast<engine::Component*>(GetRadialMenu()));
    if (IRadialMenu* menu = RadialMenu()) menu->Show();
    // Set whether or not a menu was found, so the search is not repeated on each frame.
    radialMenuInitialized = true;
  }
  if (!OnNextClickAction.empty()) RunNextClickActions();
}

// Runs the queued actions on the next press of the main controller. Each early return leaves the
// list as it is, so Update tries again on the next frame.
void EditExperienceScript::RunNextClickActions() {
  engine::SceneObject* controller = devices::ControllerHelper::GetMainControllerObject();
  if (!controller) return;
  // Actions armed in frame 100 are first considered in frame 101, so the click that queued them
  // has passed.
  if (engine::Time::frameCount() <= nextClickArmedFrame_) return;
  auto* pointer = controller->GetComponentInChildren<devices::VRControllerScript>(true);
  const devices::VRControllerTypeEnum type = pointer ? pointer->type : devices::VRControllerTypeEnum::Undefined;
  // Hands-free mode silences the controller: its presses run nothing.
  if (!devices::DeviceSettings::Current().Controls().GetInputDown(type, true)) return;
  // The list is emptied before the actions run. An action may call AddNextClickAction itself, and
  // its entry then waits for a later press instead of changing the list being walked.
  auto actions = std::move(OnNextClickAction);
  OnNextClickAction.clear();
  for (auto& action : actions) action();
}

void EditExperienceScript::SendStartExperienceTelemetry() { Insights::EditorEvent(Insights::EditorEventType::OpenEditor); }

// Every world of the document is returned with no condition applied, so the editor can reach
// scenes whatever leads to them.
model::WorldSet EditExperienceScript::GetAccessibleWorlds() {
  model::WorldSet all;
  const auto& document = CurrentExperienceData();
  if (document && document->Experience && document->Experience->Worlds)
    for (const auto& w : *document->Experience->Worlds) all.insert(w);
  return all;
}

engine::Task<void> EditExperienceScript::DownloadExperienceAsync() {
  co_await engine::OwnedBy(this);
  // The placeholders are in place before the download's paths arrive and stay after them.
  content::MediaHelper::InitializeEmptyMedias(MediaLocalPaths);
  auto download = player::ExperienceScript::DownloadExperienceAsync();
  co_await download;
  content::MediaHelper::InitializeEmptyMedias(MediaLocalPaths);
}

bool EditExperienceScript::IsMediaStereo(const std::string& mediaId) {
  // The gradient is a built-in placeholder, so it is answered here and the base class is not asked
  // about it.
  if (mediaId == content::MediaHelper::DefaultGradient) return false;
  return player::ExperienceScript::IsMediaStereo(mediaId);
}

std::vector<std::pair<model::ResourceType, std::string>> EditExperienceScript::GetResourcesToPrepare() {
  std::vector<std::pair<model::ResourceType, std::string>> out;
  for (const auto& [id, path] : MediaLocalPaths) {
    auto resource = GetMediaData(id);
    if (!resource) continue;  // the placeholders name no resource
    // A resource whose type cannot be parsed is left out of the preparation.
    if (auto type = resource->ParsedType()) out.emplace_back(*type, id);
  }
  return out;
}

// Attaches the editable variant of a scene's script. EditWorlds and the tag bookkeeping find
// scenes by casting to EditWorldScript, so a new world type needs its own case here and in
// SceneConfig::For.
player::WorldScript* EditExperienceScript::AddWorldScript(engine::SceneObject& worldObject, const model::TopicWorld& world) {
  using WT = model::TopicWorld::WorldTypeEnum;
  switch (world.Type) {
    case WT::Void:
      return worldObject.AddComponent<EditWorldVoidScript>();
    case WT::Pic360:
      return worldObject.AddComponent<EditWorldPic360Script>();
    case WT::Video360:
      return worldObject.AddComponent<EditWorldVid360Script>();
  }
  throw std::invalid_argument("Unknown world type: " + std::to_string(static_cast<int>(world.Type)));
}

// Clears what belongs to one launch, after the base class has done its own reset. Edits that were
// not saved are dropped with PendingChanges.
void EditExperienceScript::Reset(bool isRestart) {
  player::ExperienceScript::Reset(isRestart);
  radialMenuInitialized = false;
  OriginalExperienceData.reset();
  PendingChanges.clear();
  // A save of the launch torn down changes nothing any more.
  ++saveNumber_;
  CloseSavingPopup();
  EditorState::Reset();
  if (IRadialMenu* menu = RadialMenu()) menu->ResetMenu();
  OnNextClickAction.clear();
}

void EditExperienceScript::OnEnable() {
  if (engine::SceneObject* menu = MainMenu.get()) {
    // Placed before it is activated, so it does not appear at its former position.
    PlaceMainMenu(*menu);
    menu->SetActive(true);
  }
}

// Takes down what the editor shows while the script is disabled. The document and the pending
// changes are not touched.
void EditExperienceScript::OnDisable() {
  if (engine::SceneObject* menu = MainMenu.get()) menu->SetActive(false);
  if (IRadialMenu* menu = RadialMenu()) menu->Hide();
  if (IEditorPanels* panels = Panels()) panels->Close();
}

IRadialMenu* EditExperienceScript::GetRadialMenu() const {
  engine::SceneObject* controller = devices::ControllerHelper::GetMainControllerObject();
  return controller ? controller->GetComponentInChildren<IRadialMenu>(true) : nullptr;
}

// --- Scenes --------------------------------------------------------------------------------------

model::Target EditExperienceScript::GetTarget() const {
  return model::Target(model::Target::TargetTypeEnum::Experience, std::nullopt, std::nullopt);
}

// Lists the scenes in document order, not in the order they were built. A world with no editable
// script at the moment is left out.
std::vector<EditWorldScript*> EditExperienceScript::EditWorlds() const {
  std::vector<EditWorldScript*> out;
  const auto& document = CurrentExperienceData();
  if (!document || !document->Experience || !document->Experience->Worlds) return out;
  for (const auto& w : *document->Experience->Worlds)
    if (w)
      if (auto* ws = dynamic_cast<EditWorldScript*>(FindWorld(w->Id))) out.push_back(ws);
  return out;
}

// Adds a scene to both documents, builds it, moves the user to it and queues the patch. The result
// is the original copy, not the world being shown, and it is null if no experience is loaded.
std::shared_ptr<model::TopicWorld> EditExperienceScript::CreateNewWorld(model::TopicWorld::WorldTypeEnum type) {
  const auto& document = CurrentExperienceData();
  if (!document || !document->Experience || !OriginalExperienceData || !OriginalExperienceData->Experience || !State())
    return nullptr;
  auto world = SceneCreationHelper::CreateTopicWorldObject(type);
  // Cloned before the visual data is filled in, so that the patch operation carries the plain
  // world.
  auto original = CommonHelper::Clone(world);
  EditHelper::InitializeVisualWorldData(*world);
  if (!document->Experience->Worlds) document->Experience->Worlds.emplace();
  if (!OriginalExperienceData->Experience->Worlds) OriginalExperienceData->Experience->Worlds.emplace();
  // Both lists get the world at the end, matching the "-" of the patch path, which in JSON Patch
  // means appending to the array.
  document->Experience->Worlds->push_back(world);
  OriginalExperienceData->Experience->Worlds->push_back(original);
  // The world must be registered and built before ChangeWorld is asked to go to it by id.
  State()->ReachableWorlds.insert(world);
  ++totalWorlds;
  CreateWorld(world, false);
  PendingChanges.push_back(PatchHelper::CreateAddPatchOperation(GetTarget(), "Worlds/-", original));
  ChangeWorld(world->Id);
  Insights::EditorEvent(telemetry::TelemetryHelper::GetAddWorldEventType(type), original.get(), nullptr);
  return original;
}

// Removes a scene on request. The last one is kept, and nothing happens during a scene change.
// Another scene is removed at once, but the current one must first be left.
void EditExperienceScript::Remove(EditWorldScript* worldScript) {
  if (!worldScript || !worldScript->World) return;
  if (WorldScripts.size() == 1 || IsChangingWorld) return;
  if (!CurrentWorld || *CurrentWorld != worldScript->World->Id) {
    RemoveScene(worldScript);
    return;
  }
  const auto& document = CurrentExperienceData();
  int position = -1;
  if (document && document->Experience && document->Experience->Worlds) {
    const auto& worlds = *document->Experience->Worlds;
    for (size_t i = 0; i < worlds.size(); ++i)
      if (worlds[i] && worlds[i]->Id == *CurrentWorld) position = static_cast<int>(i);
  }
  // The callback runs later, when the neighbouring scene has started. Handles let it notice that
  // the script or the scene has gone by then.
  engine::Handle<EditWorldScript> target(worldScript);
  engine::Handle<EditExperienceScript> self(this);
  // Goes to the previous scene, or to the next one from the first, so that leaving the first does
  // not wrap to the last. With three scenes, position 2 leads to 1 and position 0 leads to 1.
  GoToWorldOffset(position != 0 ? -1 : 1, [self, target] {
    if (self && target) self->RemoveScene(target.get());
  });
}

// Takes a scene out of each place that knows it, then destroys its object and queues the removal.
// The user must already have left it, which Remove sees to.
void EditExperienceScript::RemoveScene(EditWorldScript* worldScript) {
  if (!worldScript || !worldScript->World) return;
  // The id, target and original are read up front because the steps below take the world out of
  // the lists and destroy its script.
  const std::string id = worldScript->World->Id;
  const model::Target target = worldScript->GetTarget();
  const std::shared_ptr<model::TopicWorld> originalWorld = worldScript->OriginalWorld;
  // Held objects are released first, as they may belong to the scene about to be destroyed.
  UngrabAllObjects();
  // Its tags' views go with it: none may be found by id afterwards.
  for (auto it = TopicScripts.begin(); it != TopicScripts.end();) {
    auto* view = dynamic_cast<IEditableTag*>(it->second.get());
    // Entries whose view is already gone are dropped on the same pass. Using the iterator that
    // erase returns keeps the walk valid.
    if (!it->second || (view && view->ParentWorld() == worldScript)) it = TopicScripts.erase(it);
    else ++it;
  }
  // A second pass by document id catches entries whose view did not report this scene as its
  // parent.
  if (worldScript->World->Topics)
    for (const auto& t : *worldScript->World->Topics)
      if (t) TopicScripts.erase(t->Id);
  std::erase_if(WorldScripts, [&](const auto& entry) { return entry.first == id; });
  if (State()) State()->RemoveWorld(*worldScript->World);
  // The world leaves both documents, so the live one and the originals keep matching for the next
  // save.
  if (const auto& document = CurrentExperienceData(); document && document->Experience && document->Experience->Worlds)
    EraseWorldById(*document->Experience->Worlds, id);
  if (OriginalExperienceData && OriginalExperienceData->Experience && OriginalExperienceData->Experience->Worlds)
    EraseWorldById(*OriginalExperienceData->Experience->Worlds, id);
  LoadedWorlds.erase(id);
  VisitedWorlds.erase(id);
  --totalWorlds;
  if (EditorState::SelectedScene() == worldScript) EditorState::set_SelectedScene(nullptr);
  // Done after the steps above, since they still read the world through this script.
  engine::Destroy(worldScript->sceneObject());
  PendingChanges.push_back(PatchHelper::CreateRemovePatchOperation(target, "", originalWorld));
  Insights::EditorEvent(Insights::EditorEventType::DeleteWorldAttempt, originalWorld.get(), nullptr);
}

void EditExperienceScript::GoToNextWorld(std::function<void()> worldStartedCallback) {
  GoToWorldOffset(1, std::move(worldStartedCallback));
}

void EditExperienceScript::GoToPreviousWorld(std::function<void()> worldStartedCallback) {
  GoToWorldOffset(-1, std::move(worldStartedCallback));
}

// Waits for the Saving mode to end, then runs the action. The action is taken by value so that it
// lives as long as the coroutine.
engine::Routine EditExperienceScript::RunWhenNotSaving(std::function<void()> action) {
  co_await engine::WaitWhile([] { return EditorState::CurrentEditorMode == EditorState::EditorMode::Saving; });
  action();
}

// Moves by an offset in document order, wrapping round at the ends. With one scene or none there
// is nowhere to go and the callback is not run.
void EditExperienceScript::GoToWorldOffset(int offset, std::function<void()> worldStartedCallback) {
  const auto& document = CurrentExperienceData();
  if (!document || !document->Experience || !document->Experience->Worlds) return;
  const auto& worlds = *document->Experience->Worlds;
  if (worlds.size() <= 1) return;
  if (EditorState::CurrentEditorMode == EditorState::EditorMode::Saving) {
    engine::Handle<EditExperienceScript> self(this);
    // The whole move is started again after the save, so the position is worked out from the
    // documents and scene of that moment. Scenes may have been added or removed while it waited.
    StartCoroutine(RunWhenNotSaving([self, offset, cb = std::move(worldStartedCallback)] {
      if (self) self->GoToWorldOffset(offset, cb);
    }));
    return;
  }
  UngrabAllObjects();
  int position = -1;
  for (size_t i = 0; i < worlds.size(); ++i)
    if (worlds[i] && CurrentWorld && worlds[i]->Id == *CurrentWorld) position = static_cast<int>(i);
  // With three scenes, 2 + 1 = 3 becomes 0 and 0 - 1 = -1 becomes 2.
  const int index = VerifyWorldIndex(position + offset);
  if (!worlds[index]) return;
  ChangeWorld(worlds[index]->Id, std::move(worldStartedCallback));
}

// Sends an index past either end to the opposite end. This is not a modulo: with three scenes, 5
// also gives 0.
int EditExperienceScript::VerifyWorldIndex(int index) const {
  const auto& document = CurrentExperienceData();
  const int count = document && document->Experience && document->Experience->Worlds
                        ? static_cast<int>(document->Experience->Worlds->size())
                        : 0;
  if (index < 0) return count - 1;
  if (index >= count) return 0;
  return index;
}

// --- Saving --------------------------------------------------------------------------------------

void EditExperienceScript::CloseSavingPopup() {
  if (auto* popup = dynamic_cast<app::Popup*>(savingPopup_.get())) popup->Close();
  savingPopup_.reset();
}

// Sends the pending changes and settles the result. The mode stays Saving after this returns,
// until the success message ends, a failure pop-up is closed or a refresh takes over.
engine::Task<void> EditExperienceScript::SaveExperienceAsync() {
  co_await engine::OwnedBy(this);
  // The mode is the lock: a second request during a save does nothing, and its edits wait in
  // PendingChanges.
  if (EditorState::CurrentEditorMode == EditorState::EditorMode::Saving) co_return;
  EditorState::CurrentEditorMode = EditorState::EditorMode::Saving;
  const unsigned save = ++saveNumber_;
  try {
    // The pop-up is just information, so a failure to show it is logged and the save goes on.
    savingPopup_ = engine::Handle<engine::Component>(
        app::PopUpManager::CreatePopup(std::string(app::Strings::SaveInProgress), std::nullopt, true));
  } catch (const std::exception& e) {
    engine::Log::Warning("The saving pop-up could not be shown: {}", e.what());
  }
  // A snapshot: edits made while the push runs stay pending for the next save.
  std::vector<std::shared_ptr<model::PatchOperation>> sent = PendingChanges;
  // A shared pointer of its own keeps the originals alive across the wait, even if Reset lets go
  // of them.
  std::shared_ptr<model::ExperienceEssentials> original = OriginalExperienceData;
  EditHelper::PushOutcome outcome = EditHelper::PushOutcome::BadAnswer;
  std::exception_ptr failure;
  bool conflict = false;
  try {
    auto push = EditHelper::PatchExperienceAsync(sent, original);
    outcome = co_await push;
  } catch (const ConflictException&) {
    // A conflict is kept apart because it is offered a refresh, while other failures just return
    // to Idle with the changes still pending.
    conflict = true;
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  // The launch was torn down meanwhile: nothing of this save is left to change.
  if (save != saveNumber_) co_return;
  CloseSavingPopup();
  if (failure) {
    app::ErrorReport::Report(failure, std::string("The experience could not be saved"));
    engine::Handle<EditExperienceScript> self(this);
    if (conflict) {
      ShowSaveFailurePopup(save, identity::Error::ConflictError(), std::string(app::Strings::Refresh), [self] {
        if (!self) return;
        auto refresh = self->RefreshExperience();
        (void)refresh;
      });
    } else {
      ShowSaveFailurePopup(save, identity::Error::PushError(), "OK",
                           [] { EditorState::CurrentEditorMode = EditorState::EditorMode::Idle; });
    }
    co_return;
  }
  // Any outcome but BadAnswer counts as an answer that was stored.
  CompleteSave(save, sent, outcome != EditHelper::PushOutcome::BadAnswer);
}

void EditExperienceScript::CompleteSave(unsigned save, const std::vector<std::shared_ptr<model::PatchOperation>>& sent,
                                        bool answerStored) {
  // The server applied what was sent: those are done, whatever came back; later edits stay.
  const std::set<const model::PatchOperation*> done = [&] {
    // Operations are matched by address, not by content, so an identical edit queued later is
    // kept. The caller's list holds them alive, so no newer operation can reuse an address.
    std::set<const model::PatchOperation*> s;
    for (const auto& op : sent) s.insert(op.get());
    return s;
  }();
  // If three operations were sent and a fourth was queued during the push, the fourth is the one
  // left.
  std::erase_if(PendingChanges, [&](const std::shared_ptr<model::PatchOperation>& op) { return done.contains(op.get()); });
  engine::Handle<EditExperienceScript> self(this);
  auto refresh = [self] {
    if (!self) return;
    auto task = self->RefreshExperience();
    (void)task;
  };
  if (!answerStored) {
    // An answer that cannot be used: the server's version is loaded again.
    engine::Log::Warning("The save's answer is unusable: the experience is loaded again");
    refresh();
    return;
  }
  // Scenes and tags must point at the current originals before further edits are compared with
  // them. If one has no counterpart, the user is offered a refresh.
  if (!RebindOriginals()) {
    ShowSaveFailurePopup(save, identity::Error::ConflictError(), std::string(app::Strings::Refresh), refresh);
    return;
  }
  engine::Log::Info("Editor: saved {} changes", sent.size());
  StartCoroutine(ShowSaveDonePopup(save));
}

// Points every editable scene and its tags at their counterparts in the originals. One failure
// does not stop the rest, but the result is then false.
bool EditExperienceScript::RebindOriginals() {
  bool complete = true;
  for (EditWorldScript* world : EditWorlds()) {
    try {
      world->OriginalWorld = EditHelper::GetCorrespondingOriginalWorld(*world->World);
    } catch (const std::exception&) {
      world->OriginalWorld.reset();
      complete = false;
      // Without an original scene there is nowhere to look up its tags, so they are skipped.
      continue;
    }
    for (auto& [id, handle] : TopicScripts) {
      auto* view = dynamic_cast<IEditableTag*>(handle.get());
      // TopicScripts holds the tags of different scenes together, so those of other scenes are
      // passed over here and handled in their own turn.
      if (!view || view->ParentWorld() != world || !view->Topic()) continue;
      try {
        view->set_OriginalTopic(EditHelper::GetCorrespondingOriginalTopic(*view->Topic(), *world->OriginalWorld));
      } catch (const std::exception&) {
        complete = false;
      }
    }
  }
  return complete;
}

// Shows the success message for two seconds and then ends the Saving mode. Until then a new save
// is refused and scene moves keep waiting.
engine::Routine EditExperienceScript::ShowSaveDonePopup(unsigned save) {
  engine::Handle<engine::Component> popup;
  try {
    popup = engine::Handle<engine::Component>(
        app::PopUpManager::CreatePopup(std::string(app::Strings::SaveSuccessful), std::nullopt, true));
  } catch (const std::exception& e) {
    engine::Log::Warning("The save-done pop-up could not be shown: {}", e.what());
  }
  co_await engine::WaitForSeconds(2.0f);
  // A reset during the two seconds has raised the number, and the mode now belongs to the next
  // launch.
  if (save != saveNumber_) co_return;
  // Its own pop-up only: another one opened meanwhile stays.
  if (auto* p = dynamic_cast<app::Popup*>(popup.get())) p->Close();
  EditorState::CurrentEditorMode = EditorState::EditorMode::Idle;
}

void EditExperienceScript::ShowSaveFailurePopup(unsigned save, const identity::Error& error, std::string buttonText,
                                                std::function<void()> action) {
  // Shared by the button's callback and the waiting coroutine, which may both outlive this call.
  auto pressed = std::make_shared<bool>(false);
  auto popup = DisplayError(
      error, std::move(buttonText),
      [pressed, action = std::move(action)] {
        *pressed = true;
        if (action) action();
      },
      std::nullopt, nullptr);
  // A pop-up can also go away without its button being pressed, and the mode would then stay at
  // Saving without this watcher.
  StartCoroutine(IdleWhenClosed(save, popup, pressed));
}

engine::Routine EditExperienceScript::IdleWhenClosed(unsigned save, engine::Handle<engine::Component> popup,
                                                     std::shared_ptr<bool> buttonPressed) {
  co_await engine::WaitWhile([popup] { return popup.alive(); });
  // Replaced or closed without its button: the save is over, the changes stay pending.
  if (!*buttonPressed && save == saveNumber_ && EditorState::CurrentEditorMode == EditorState::EditorMode::Saving)
    EditorState::CurrentEditorMode = EditorState::EditorMode::Idle;
}

// Shows an error with up to two buttons. If the pop-up cannot be created, the result is an empty
// handle and neither action will run.
engine::Handle<engine::Component> EditExperienceScript::DisplayError(const identity::Error& error,
                                                                     std::optional<std::string> yesText,
                                                                     std::function<void()> yesAction,
                                                                     std::optional<std::string> noText,
                                                                     std::function<void()> noAction) {
  app::Popup* popup = nullptr;
  try {
    popup = app::PopUpManager::CreatePopup(std::nullopt, std::nullopt, false);
  } catch (const std::exception& e) {
    engine::Log::Error("The error pop-up could not be shown: {}", e.what());
    return {};
  }
  popup->set_MainText(error.Message);
  popup->set_SecondaryText(error.MoreInformation);
  // A label of none hides its button.
  popup->set_YesText(yesText ? *yesText : std::string());
  popup->set_NoText(noText ? *noText : std::string());
  popup->set_YesAction(std::move(yesAction));
  popup->set_NoAction(std::move(noAction));
  return engine::Handle<engine::Component>(popup);
}

// Leaves the experience and opens it again in the editor. Unsaved edits are lost, because Reset
// clears them on the way out.
engine::Task<void> EditExperienceScript::RefreshExperience() {
  co_await engine::OwnedBy(this);
  // Copied before leaving, since the reset may clear the members they come from.
  const std::optional<std::string> id = CurrentExperienceId;
  const std::string lang = language;
  if (!id) co_return;
  // The shell leaves the launch (this component's reset runs) and the editor takes it again.
  auto exit = host()->ExitExperienceAsync();
  co_await exit;
  // Set after the exit, because Reset also resets the editor state and would undo it. The load
  // started next reads this mode to choose its metadata strategy.
  EditorState::CurrentEditorMode = EditorState::EditorMode::Refreshing;
  host()->EditExperience(*id, lang);
}

}  // namespace editor
