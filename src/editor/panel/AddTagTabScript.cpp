/*
 * Creates a tag in two steps: a press of a type button fixes the scene, type and appearance time
 * in a closure, and the editor's next click action runs that closure. What the closure touches is
 * held by engine handles and looked up again when it runs, so a scene, pop-up or panel that went
 * away in between is skipped. The appearance toggle is shown for 360 video scenes only, and the
 * same type test guards the time that is read.
 */
#include "editor/panel/AddTagTabScript.h"

#include "common/Widgets.h"
#include "editor/EditExperienceScript.h"
#include "editor/EditWorldScript.h"
#include "editor/EditorState.h"
#include "editor/panel/PanelsScript.h"
#include "editor/panel/TagParametersPanel.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/video/VideoPlayer.h"

namespace editor {

namespace W = app::Widgets;

void AddTagTabScript::Awake() {
  // A scene may be selected before this tab wakes, so the current one is applied by hand; the
  // subscription only reports later changes.
  OnSelectedSceneChanged(EditorState::SelectedScene());
  engine::Handle<AddTagTabScript> self(this);
  sceneSub_ = EditorState::OnSelectedSceneChanged().Subscribe([self](EditWorldScript* scene) {
    if (auto* t = self.get()) t->OnSelectedSceneChanged(scene);
  });
}

void AddTagTabScript::OnSelectedSceneChanged(EditWorldScript* scene) {
  if (auto* toggle = SetAppearsAtToggle.get())
    toggle->sceneObject()->SetActive(dynamic_cast<EditWorldVid360Script*>(scene) != nullptr);
}

int AddTagTabScript::AppearanceTime(EditWorldScript* scene) const {
  const engine::Toggle* toggle = SetAppearsAtToggle.get();
  // A toggle left on stays on while it is hidden for another kind of scene, so the scene's type is
  // tested again here and such a tag gets 0.
  if (!toggle || !toggle->isOn() || !dynamic_cast<EditWorldVid360Script*>(scene)) return 0;
  const engine::VideoPlayer* video = scene->videoTagElement.get();
  return video ? static_cast<int>(video->timeMs()) : 0;
}

void AddTagTabScript::CreateNewTagInCurrentWorld(model::Topic::TopicTypeEnum topicType) {
  EditExperienceScript* editor = EditExperienceScript::Current();
  if (!editor) return;
  auto* scene = dynamic_cast<EditWorldScript*>(editor->CurrentWorldScript());
  if (!scene) return;
  const int appearsAt = AppearanceTime(scene);  // read now, at the press
  editor::PanelsScript* window = PanelsScript.get();
  engine::SceneObject* popup = window ? window->DisplayPopup(AddingTagPopupPath) : nullptr;
  engine::Handle<EditWorldScript> target(scene);
  engine::Handle<editor::PanelsScript> windowHandle(window);
  engine::Handle<engine::SceneObject> popupHandle(popup);
  engine::Handle<TagParametersPanel> panel = TagPanel;
  editor->AddNextClickAction([target, topicType, appearsAt, windowHandle, popupHandle, panel] {
    if (EditWorldScript* world = target.get()) world->CreateNewTopic(topicType, appearsAt);
    // ClosePopup returns at once on null, so a pop-up that was not made or is already gone needs
    // no test here.
    if (auto* w = windowHandle.get()) w->ClosePopup(popupHandle.get());
    if (auto* p = panel.get()) p->SwitchToMediaTabIfPossible();
  });
}

engine::SceneObject* AddTagTabScript::CreatePopup(engine::Transform* parent) {
  engine::Image* box = W::Panel(parent, "AddingTagPopup", W::Surface, {0.5f, 0.5f}, {0, 0}, {560, 200});
  W::Label(box->rectTransform(), "Text", "Point where the tag goes and press the trigger", 26,
           engine::TextAnchor::MiddleCenter, W::TextColor, {0.5f, 0.5f}, {0, 0}, {520, 160});
  return box->sceneObject();
}

}  // namespace editor
