/*
 * Keeps the scene panel in step with the editor's selected scene. Two subscriptions made in Awake
 * update the name and reset the tabs, while the delete button is polled in each Update rather than
 * driven by an event. A removal is announced to the list tab first and then asked of the scene
 * itself.
 */
#include "editor/panel/ScenesPanel.h"

#include "editor/EditExperienceScript.h"
#include "editor/EditWorldScript.h"
#include "editor/EditorState.h"
#include "editor/panel/ScenesListTabScript.h"
#include "editor/panel/SceneMediasTabScript.h"
#include "editor/panel/TabPanelScript.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "model/Experience.h"
#include "model/ExperienceEssentials.h"

namespace editor {

void ScenesPanel::Awake() {
  ShowScene(EditorState::SelectedScene());
  // The callbacks hold a handle, not this, and do nothing once it yields null.
  engine::Handle<ScenesPanel> self(this);
  sceneSub_ = EditorState::OnSelectedSceneChanged().Subscribe([self](EditWorldScript* scene) {
    if (auto* p = self.get()) p->ShowScene(scene);
  });
  resetSub_ = EditorState::OnResetState().Subscribe([self] {
    if (auto* p = self.get())
      if (auto* tabs = p->TabPanelScript.get()) tabs->ResetTabSelection();
  });
}

void ScenesPanel::ShowScene(EditWorldScript* scene) {
  if (auto* label = SelectedSceneName.get())
    label->set_text(scene && scene->World ? scene->World->Name.value_or("") : std::string());
}

void ScenesPanel::Initialize(std::weak_ptr<ThumbnailManager> manager) {
  if (auto* media = MediasTab.get()) media->Initialize(manager);
  if (auto* scenes = ScenesTab.get()) scenes->Initialize(manager);
}

void ScenesPanel::Update() {
  engine::Button* button = DeleteSceneButton.get();
  if (!button) return;
  bool deletable = true;
  if (EditExperienceScript* editor = EditExperienceScript::Current()) {
    const auto& data = editor->CurrentExperienceData();
    // A count of 1 disables the button and 2 enables it; with no editor, no data or no scene list,
    // deletable stays true.
    if (data && data->Experience && data->Experience->Worlds) deletable = data->Experience->Worlds->size() != 1;
  }
  if (button->interactable() != deletable) button->set_interactable(deletable);
}

void ScenesPanel::RemoveCurrentScene() {
  EditWorldScript* scene = EditorState::SelectedScene();
  if (!scene || !scene->World) return;
  // The card goes once the scene has gone: the editor refuses the last scene, and removes the
  // current one only after leaving it.
  if (auto* scenes = ScenesTab.get()) scenes->WatchRemoval(scene->World->Id);
  // Comes last because the id handed to WatchRemoval is read from scene->World, which must still
  // be there.
  scene->RemoveWorld();
}

}  // namespace editor
