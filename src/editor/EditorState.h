#pragma once
// What the editor is doing now: whether a save or a reload runs, what a grab of a tag does, which
// scene and tag are selected, and the events the panels, the radial menu and the views follow.
// Lives for the whole run, main thread only. The selection is held weakly: a destroyed scene or
// view reads as none. Subscribers keep an engine::ScopedSubscription so they leave with their
// component.
#include "engine/core/Event.h"

namespace editor {

class EditWorldScript;
class IEditableTag;

struct EditorState {
  enum class EditorMode { Idle = 0, Saving = 1, Refreshing = 2 };
  enum class InteractionMode { None = 0, InMoveMode = 1, InRotateMode = 2, InResizeMode = 3 };
  using SelectedTopicChange = engine::Event<IEditableTag*>;
  using SelectedSceneChange = engine::Event<EditWorldScript*>;
  using EditorStateReset = engine::Event<>;

  static EditorMode CurrentEditorMode;
  static InteractionMode CurrentInteractionMode;

  static EditWorldScript* SelectedScene();
  // Stores, raises OnSelectedSceneChanged, then sends the Select event for a scene that is set.
  static void set_SelectedScene(EditWorldScript* scene);
  static IEditableTag* SelectedTopic();
  // Unselects the old tag's handler, stores, selects the new one's, raises
  // OnSelectedTopicChanged, then sends the Select event for a tag that is set. Assigning the same
  // tag again does all of it again.
  static void set_SelectedTopic(IEditableTag* topic);

  static SelectedTopicChange& OnSelectedTopicChanged();
  static SelectedSceneChange& OnSelectedSceneChanged();
  static EditorStateReset& OnResetState();

  // Idle, no interaction mode, no selection (through the setters, without telemetry), then
  // OnResetState. Subscribers stay.
  static void Reset();
};

}  // namespace editor
