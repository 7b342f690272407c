/*
 * Builds the pop-up that asks for a scene type and carries out the choice. A click reaches
 * AddScene, which has the editor create the world, adds its card to the list, opens the media
 * selection for types that show media, and closes the pop-up. The links to the window, list and
 * panel are handles, tested at each use, so an unset one just skips its step.
 */
#include "editor/panel/AddSceneActions.h"

#include "common/Widgets.h"
#include "editor/EditExperienceScript.h"
#include "editor/panel/PanelsScript.h"
#include "editor/panel/ScenesListTabScript.h"
#include "editor/panel/TabPanelScript.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TabItem.h"

namespace editor {

namespace W = app::Widgets;

void AddSceneActions::AddScene(model::TopicWorld::WorldTypeEnum type) {
  if (EditExperienceScript* editor = EditExperienceScript::Current()) {
    std::shared_ptr<model::TopicWorld> world = editor->CreateNewWorld(type);
    // No world means no card.
    if (world)
      if (auto* list = SceneList.get()) list->AddSceneCard(*world);
  }
  if (type != model::TopicWorld::WorldTypeEnum::Void)
    if (auto* panel = ScenesPanel.get()) panel->SelectItem(MediaSelectionItem.get());
  // Comes last, so no member is read once the pop-up is told to close.
  if (auto* window = PanelsScript.get()) window->ClosePopup(sceneObject());
}

void AddSceneActions::Cancel() {
  if (auto* window = PanelsScript.get()) window->ClosePopup(sceneObject());
}

// The links are still empty on return and must be filled before the buttons can reach the list or
// the window.
engine::SceneObject* AddSceneActions::CreatePopup(engine::Transform* parent) {
  engine::Image* box = W::Panel(parent, "AddScenePopup", W::Surface, {0.5f, 0.5f}, {0, 0}, {560, 300});
  auto* actions = box->sceneObject()->AddComponent<AddSceneActions>();
  W::Label(box->rectTransform(), "Title", "Add a scene", 28, engine::TextAnchor::MiddleCenter, W::TextColor, {0.5f, 1},
           {0, -20}, {520, 50}, true);
  engine::Handle<AddSceneActions> self(actions);
  struct Choice {
    const char* name;
    const char* label;
    float x;
    void (AddSceneActions::*action)();
  };
  // Buttons 160 wide at a spacing of 180 leave gaps of 20 and span 520 of the box's 560.
  const Choice choices[] = {{"AddVoidScene", "Void", -180, &AddSceneActions::AddVoidScene},
                            {"AddPic360Scene", "360 picture", 0, &AddSceneActions::AddPic360Scene},
                            {"AddVid360Scene", "360 video", 180, &AddSceneActions::AddVid360Scene}};
  for (const auto& c : choices) {
    engine::Button* b = W::TextButton(box->rectTransform(), c.name, c.label, W::Background, {0.5f, 0.5f}, {c.x, 0}, {160, 80});
    // Copied because the choices array is gone by the time of a click.
    auto action = c.action;
    b->onClick.Subscribe([self, action] {
      if (auto* a = self.get()) (a->*action)();
    });
  }
  engine::Button* cancel =
      W::TextButton(box->rectTransform(), "Cancel", "Cancel", W::Background, {0.5f, 0}, {0, 20}, {200, 56});
  cancel->onClick.Subscribe([self] {
    if (auto* a = self.get()) a->Cancel();
  });
  return box->sceneObject();
}

}  // namespace editor
