/*
 * Ties a media list to the current scene selection: each selection change refills the list through
 * the base class, and an editor reset empties it. A click goes the other way, through a static
 * function that looks up the selected scene itself, writes the property and then asks the scene
 * list to redraw that card.
 */
#include "editor/panel/SceneMediasTabScript.h"

#include "editor/EditConfig.h"
#include "editor/EditHelper.h"
#include "editor/EditWorldScript.h"
#include "editor/EditorState.h"
#include "editor/panel/ScenesListTabScript.h"
#include "editor/panel/ScenesPanel.h"

namespace editor {

void SceneMediasTabScript::Awake() {
  MediasTabScript::Awake();
  engine::Handle<SceneMediasTabScript> self(this);
  sceneSub_ = EditorState::OnSelectedSceneChanged().Subscribe([self](EditWorldScript* scene) {
    if (auto* t = self.get()) t->ShowScene(scene);
  });
  resetSub_ = EditorState::OnResetState().Subscribe([self] {
    if (auto* t = self.get()) t->Reset();
  });
  // The subscription reports only later changes, so a scene that is already selected is shown
  // here.
  ShowScene(EditorState::SelectedScene());
}

void SceneMediasTabScript::ShowScene(EditWorldScript* scene) {
  const std::optional<model::ResourceType> type = scene ? scene->MediaResourceType() : std::nullopt;
  if (!type) {
    Reset();
    return;
  }
  // The click callback holds a copy of this handle instead of the tab, and checks it when the
  // click comes.
  engine::Handle<editor::ScenesPanel> panel = ScenesPanel;
  UpdateMediaList(type, [panel](const model::Resource& media) { SetSceneMedia(media, panel); });
}

void SceneMediasTabScript::SetSceneMedia(const model::Resource& media, engine::Handle<editor::ScenesPanel> panel) {
  EditWorldScript* scene = EditorState::SelectedScene();
  if (!scene) return;
  const std::string property = scene->SceneConfig()->Media().Name;
  EditHelper::SetProperty(
      scene, property, [](model::TopicWorld& w, const std::optional<std::string>& v) { w.Media = v; },
      [](const model::TopicWorld& w) { return w.Media; }, media.Name, true);
  // The property change may rebuild the scene component: read the selection again.
  EditWorldScript* now = EditorState::SelectedScene();
  if (!now) now = scene;
  if (auto* p = panel.get())
    if (auto* list = p->ScenesTab.get())
      if (now->OriginalWorld) list->UpdateSceneMedia(*now->OriginalWorld);
}

}  // namespace editor
