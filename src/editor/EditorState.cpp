/*
 * Holds the editor's modes and selection as one set of static state and announces selection
 * changes. Each selection setter stores first, then raises its event, then sends telemetry for
 * what is stored by then. Both selections are read through weak handles, so they turn into none
 * when the component dies.
 */
#include "editor/EditorState.h"

#include "editor/EditWorldScript.h"
#include "editor/IEditableTag.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "telemetry/InsightsManager.h"

namespace editor {

EditorState::EditorMode EditorState::CurrentEditorMode = EditorState::EditorMode::Idle;
EditorState::InteractionMode EditorState::CurrentInteractionMode = EditorState::InteractionMode::None;

namespace {

// Held weakly: a destroyed component reads as none.
engine::Handle<engine::Component> g_scene;
engine::Handle<engine::Component> g_topic;
// The handle watches the component side of the view while this raw pointer keeps its interface; it
// may be used only while g_topic is alive.
IEditableTag* g_topicView = nullptr;

ISelectableTagHandler* HandlerOf(IEditableTag* tag) {
  if (!tag) return nullptr;
  engine::SceneObject* object = tag->TagObject();
  return object ? object->GetComponentInChildren<ISelectableTagHandler>(true) : nullptr;
}

}  // namespace

EditWorldScript* EditorState::SelectedScene() { return static_cast<EditWorldScript*>(g_scene.get()); }

void EditorState::set_SelectedScene(EditWorldScript* scene) {
  g_scene = engine::Handle<engine::Component>(scene);
  OnSelectedSceneChanged().Invoke(scene);
  // Read again instead of using the argument, since a subscriber may have changed the selection
  // during the event.
  if (auto* stored = SelectedScene(); stored && stored->World)
    telemetry::InsightsManager::EditorEvent(telemetry::InsightsManager::EditorEventType::Select, stored->World.get(),
                                            nullptr);
}

IEditableTag* EditorState::SelectedTopic() { return g_topic.alive() ? g_topicView : nullptr; }

void EditorState::set_SelectedTopic(IEditableTag* topic) {
  // Must run before the store, while SelectedTopic still gives the old tag.
  if (auto* handler = HandlerOf(SelectedTopic())) handler->Unselect();
  g_topic = engine::Handle<engine::Component>(dynamic_cast<engine::Component*>(topic));
  g_topicView = g_topic.alive() ? topic : nullptr;
  if (auto* handler = HandlerOf(SelectedTopic())) handler->Select();
  OnSelectedTopicChanged().Invoke(topic);
  if (auto* stored = SelectedTopic()) {
    EditWorldScript* parent = stored->ParentWorld();
    telemetry::InsightsManager::EditorEvent(telemetry::InsightsManager::EditorEventType::Select,
                                            parent && parent->World ? parent->World.get() : nullptr,
                                            stored->Topic().get());
  }
}

EditorState::SelectedTopicChange& EditorState::OnSelectedTopicChanged() {
  static SelectedTopicChange event;
  return event;
}

EditorState::SelectedSceneChange& EditorState::OnSelectedSceneChanged() {
  static SelectedSceneChange event;
  return event;
}

EditorState::EditorStateReset& EditorState::OnResetState() {
  static EditorStateReset event;
  return event;
}

void EditorState::Reset() {
  // The modes are set ahead of the setters, so subscribers called by them already read Idle and
  // None. The tag is cleared before the scene, so the scene event comes after the tag selection
  // has been dropped.
  CurrentEditorMode = EditorMode::Idle;
  CurrentInteractionMode = InteractionMode::None;
  // Through the setters for the handler and the events, but without the Select telemetry, which
  // a none never sends.
  set_SelectedTopic(nullptr);
  set_SelectedScene(nullptr);
  OnResetState().Invoke();
}

}  // namespace editor
