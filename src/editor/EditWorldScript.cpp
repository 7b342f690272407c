/*
 * Keeps two models of an edited scene in step: the display world that is drawn and the original
 * world whose topics go into the patches. Entering a scene selects it, and its first tag if that
 * has a flat view. Creating or removing a tag changes both topic lists, the experience state and
 * the view table, then queues a patch operation on the editor, while a redraw only rebuilds the
 * view. Initialize has to come first, since the other steps read World and OriginalWorld.
 */
#include "editor/EditWorldScript.h"

#include <algorithm>
#include <stdexcept>

#include "content/storage/MediaHelper.h"
#include "editor/CommonHelper.h"
#include "editor/EditConfig.h"
#include "editor/EditExperienceScript.h"
#include "editor/EditHelper.h"
#include "editor/EditTopicScript.h"
#include "editor/EditorState.h"
#include "editor/PatchHelper.h"
#include "editor/TagCreationHelper.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/video/VideoPlayer.h"
#include "player/ExperienceScript.h"
#include "player/ExperienceState.h"
#include "player/tags/TopicScript.h"
#include "telemetry/InsightsManager.h"
#include "telemetry/TelemetryHelper.h"

namespace editor {

namespace {

using Insights = telemetry::InsightsManager;

// Casts sideways from the editor's interface to the player's class; a null view and a view of
// another kind both give null, so callers test the result.
player::TopicScript* AsTopicScript(IEditableTag* view) { return dynamic_cast<player::TopicScript*>(view); }

void EraseById(std::optional<model::TopicList>& topics, const std::string& id) {
  if (!topics) return;
  std::erase_if(*topics, [&](const std::shared_ptr<model::Topic>& t) { return t && t->Id == id; });
}

// An empty scene media shows a placeholder; the original keeps its empty media.
void ApplyPlaceholder(model::TopicWorld& world, const std::string& placeholder) {
  if (!world.Media || world.Media->empty()) world.Media = placeholder;
}

}  // namespace

void EditWorldScript::Initialize(std::shared_ptr<model::TopicWorld> world) {
  player::WorldScript::Initialize(std::move(world));
  // The argument was moved away by the call above, so the lookup reads the World member, which the
  // player's initialisation has to have set.
  OriginalWorld = EditHelper::GetCorrespondingOriginalWorld(*World);
  // The first world is drawn before it is entered: its placeholder is in place from the start.
  using WT = model::TopicWorld::WorldTypeEnum;
  if (World->Type == WT::Pic360) ApplyPlaceholder(*World, content::MediaHelper::DefaultGradient);
  else if (World->Type == WT::Video360) ApplyPlaceholder(*World, content::MediaHelper::EmptyVideo360);
}

IEditableTag* EditWorldScript::AddEditTopicScript(const model::Topic& topic, engine::SceneObject& object) {
  // The leading :: is needed: inside the class the plain name finds this member first, not the
  // free function that takes the topic type.
  return ::editor::AddEditTopicScript(topic.Type, object);
}

void EditWorldScript::Enter(std::function<void()> onStartCallback, float /*previousForceCamSceneInitialization*/) {
  player::WorldScript::Enter(std::move(onStartCallback), 0);
  if (EditExperienceScript::Current()) {
    engine::Log::Info("Editor: scene {} entered", World->Id);
    // Scene before tag: subscribers to the scene change still see the earlier tag selection, and
    // the next line then replaces it, or clears it when the first topic has no flat view.
    EditorState::set_SelectedScene(this);
    EditorState::set_SelectedTopic(FirstFlatView());
  }
  // A 360 video is shown still; one still preparing is paused once prepared.
  if (videoTagElement && videoTagElement->isPrepared()) videoTagElement->Pause();
}

void EditWorldScript::VideoPreparedCallback(engine::Vector3 transformScale, std::function<void()> onStartCallback) {
  player::WorldScript::VideoPreparedCallback(transformScale, std::move(onStartCallback));
  // Comes after the player's handling, so the video ends up paused even if that handling started
  // it.
  if (videoTagElement) videoTagElement->Pause();
}

void EditWorldScript::CreateTopics() {
  if (!World->Topics) return;
  // A copy: a view's creation may replace entries of the list.
  const model::TopicList topics = *World->Topics;
  for (const auto& topic : topics)
    if (topic) CreateTopic(topic);
}

bool EditWorldScript::IsMedia180(const std::string& mediaId) {
  if (mediaId == content::MediaHelper::EmptyVideo360) return false;
  return player::WorldScript::IsMedia180(mediaId);
}

bool EditWorldScript::IsMediaStereo(const std::string& mediaId) {
  if (mediaId == content::MediaHelper::EmptyVideo360) return false;
  return player::WorldScript::IsMediaStereo(mediaId);
}

// The original is looked up in OriginalWorld, so it must be there already. Registering under the
// topic id replaces an earlier entry, which is how a redraw swaps views.
void EditWorldScript::CreateTopic(const std::shared_ptr<model::Topic>& topic) {
  auto original = EditHelper::GetCorrespondingOriginalTopic(*topic, *OriginalWorld);
  engine::SceneObject* object = InstantiateTopic(*topic);
  IEditableTag* view = AddEditTopicScript(*topic, *object);
  if (auto* ts = AsTopicScript(view)) ts->Experience = Experience;
  view->set_Topic(topic);
  view->set_OriginalTopic(original);
  view->set_ParentWorld(this);
  // A view that is no player topic script stays out of the table, so FindView cannot return it.
  if (auto* ts = AsTopicScript(view)) Experience->TopicScripts[topic->Id] = engine::Handle<player::TopicScript>(ts);
}

model::Target EditWorldScript::GetTarget() const {
  return model::Target(model::Target::TargetTypeEnum::World, World->Id, std::nullopt);
}

// The table belongs to the experience, not to this world. An id without an entry, an entry whose
// view is gone and a view that is not editable all give null.
IEditableTag* EditWorldScript::FindView(const std::string& topicId) const {
  if (!Experience) return nullptr;
  auto it = Experience->TopicScripts.find(topicId);
  if (it == Experience->TopicScripts.end() || !it->second) return nullptr;
  return dynamic_cast<IEditableTag*>(it->second.get());
}

// Looks at the front topic alone: with a non-flat view first and a flat one second the result is
// null, not the second view.
IEditableTag* EditWorldScript::FirstFlatView() const {
  if (!World || !World->Topics || World->Topics->empty() || !World->Topics->front()) return nullptr;
  IEditableTag* view = FindView(World->Topics->front()->Id);
  return dynamic_cast<EditTopicScript*>(view) ? view : nullptr;
}

void EditWorldScript::CreateNewTopic(model::Topic::TopicTypeEnum topicType, int appearsAt) {
  EditExperienceScript* editor = EditExperienceScript::Current();
  if (!editor || !OriginalWorld) return;
  auto topic = TagCreationHelper::CreateTopicObject(topicType, *OriginalWorld);
  topic->AppearsAt = appearsAt;
  // Without a main controller the tag goes 2.5 m in front of the scene's origin.
  auto position = TagCreationHelper::NewTagPositionFromMainController(transform());
  topic->Position = position ? *position
                             : TagCreationHelper::NewTagPosition({0, 0, 0}, {0, 0, 1}, transform());
  // Cloned before the visual data is filled in, so the original and the patch hold the topic
  // without that display data.
  auto original = CommonHelper::Clone(topic);
  EditHelper::InitializeVisualTopicData(*topic);
  if (!World->Topics) World->Topics.emplace();
  if (!OriginalWorld->Topics) OriginalWorld->Topics.emplace();
  World->Topics->push_back(topic);
  // Has to precede InstantiateNewTopic, because CreateTopic searches OriginalWorld for this entry
  // to link it to the view.
  OriginalWorld->Topics->push_back(original);
  editor->InitializeTopicState(*topic);
  if (auto* state = editor->State()) state->AddTopicToWorldGraph(topic, false);
  IEditableTag* view = InstantiateNewTopic(topic);
  EditorState::set_SelectedTopic(view);
  // The path ends in "-", which in JSON Patch means appending after the last element; the target
  // is the scene that owns the list.
  editor->PendingChanges.push_back(PatchHelper::CreateAddPatchOperation(GetTarget(), "Topics/-", original));
  engine::Log::Info("Editor: tag {} added to scene {}", original->Name().value_or(original->Id), World->Id);
  Insights::EditorEvent(telemetry::TelemetryHelper::GetAddTopicEventType(topicType), OriginalWorld.get(),
                        original.get());
}

IEditableTag* EditWorldScript::InstantiateNewTopic(const std::shared_ptr<model::Topic>& topic) {
  CreateTopic(topic);
  // CreateTopic returns nothing, so the view is fetched back by id. One missing from the table
  // gives null and is neither prepared nor started.
  IEditableTag* view = FindView(topic->Id);
  if (auto* ts = AsTopicScript(view)) {
    ts->Prepare();
    StartTopic(*ts);
  }
  return view;
}

void EditWorldScript::RedrawTopic(IEditableTag* topicScriptToRedraw) {
  EditExperienceScript* editor = EditExperienceScript::Current();
  if (!editor || !topicScriptToRedraw) return;
  const bool wasSelected = EditorState::SelectedTopic() == topicScriptToRedraw;
  std::shared_ptr<model::Topic> topic = topicScriptToRedraw->Topic();
  // Whoever holds the tag lets go before its object goes.
  ReleaseTagHolders(topicScriptToRedraw->TagObject());
  if (engine::SceneObject* object = topicScriptToRedraw->TagObject()) {
    // The new view takes the old name; the old object waits for the end of the frame.
    object->name += " (redrawn)";
    engine::Destroy(object);
  }
  if (auto* state = editor->State()) state->AddTopicToWorldGraph(topic, true);
  IEditableTag* redrawn = InstantiateNewTopic(topic);
  if (wasSelected) EditorState::set_SelectedTopic(redrawn);
}

void EditWorldScript::Remove(IEditableTag* topicScript) {
  EditExperienceScript* editor = EditExperienceScript::Current();
  if (!editor || !topicScript || !topicScript->Topic()) return;
  const bool wasSelected = EditorState::SelectedTopic() == topicScript;
  // Id, target and original are copied out now, because the steps below erase the topic from both
  // lists and destroy the view they are read from.
  const std::string id = topicScript->Topic()->Id;
  const model::Target target = topicScript->GetTarget();
  const std::shared_ptr<model::Topic> original = topicScript->OriginalTopic();
  ReleaseTagHolders(topicScript->TagObject());
  editor->TopicScripts.erase(id);
  if (auto* state = editor->State()) state->RemoveTopic(World->Id, id);
  EraseById(World->Topics, id);
  if (OriginalWorld) EraseById(OriginalWorld->Topics, id);
  if (engine::SceneObject* object = topicScript->TagObject()) {
    object->tag = "Untagged";  // no longer one of the world's tags, though destroyed at the frame's end
    engine::Destroy(object);
  }
  // An empty path addresses the target itself, here the tag, whereas the add operation targets the
  // scene and names its list.
  editor->PendingChanges.push_back(PatchHelper::CreateRemovePatchOperation(target, "", original));
  // Runs after the lists are trimmed, so the new front counts: removing a selected A from A, B
  // selects B if B is flat, else nothing.
  if (wasSelected) EditorState::set_SelectedTopic(FirstFlatView());
  Insights::EditorEvent(Insights::EditorEventType::DeleteTopicAttempt, OriginalWorld.get(), original.get());
}

void EditWorldScript::RemoveWorld() {
  if (EditExperienceScript* editor = EditExperienceScript::Current()) editor->Remove(this);
}

// --- The three kinds -----------------------------------------------------------------------------

std::unique_ptr<SceneConfig> EditWorldVoidScript::SceneConfig() const { return std::make_unique<VoidSceneConfig>(); }

void EditWorldPic360Script::Enter(std::function<void()> onStartCallback, float previousForceCamSceneInitialization) {
  // Put in place before the shared entry, so the player's Enter finds media set even if it was
  // emptied since Initialize.
  ApplyPlaceholder(*World, content::MediaHelper::DefaultGradient);
  EditWorldScript::Enter(std::move(onStartCallback), previousForceCamSceneInitialization);
}

std::unique_ptr<SceneConfig> EditWorldPic360Script::SceneConfig() const {
  return std::make_unique<Pic360SceneConfig>();
}

void EditWorldVid360Script::Enter(std::function<void()> onStartCallback, float previousForceCamSceneInitialization) {
  ApplyPlaceholder(*World, content::MediaHelper::EmptyVideo360);
  EditWorldScript::Enter(std::move(onStartCallback), previousForceCamSceneInitialization);
}

std::unique_ptr<SceneConfig> EditWorldVid360Script::SceneConfig() const { return std::make_unique<Vid360SceneConfig>(); }

}  // namespace editor
