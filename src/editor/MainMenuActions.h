#pragma once
// The editor's main menu: open the panels, save, next and previous scene, exit (asking first when
// changes would be lost). Each acts only while the editor is the current experience component,
// except exit, which also leaves a play. BuildMainMenu makes the menu's buttons.
#include <functional>

#include "devices/IInteractable.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/core/Task.h"

namespace engine {
class SceneObject;
}

namespace editor {

class MainMenuActions : public engine::Component {
 public:
  void OpenPanels();
  engine::Task<void> SaveExperienceAsync();
  void GoToNextScene();
  void GoToPreviousScene();
  // Started from the button without being awaited. Waits while a save runs.
  engine::Task<void> ExitExperienceAsync();
  engine::Routine ShowExitConfirmationPopup();
};

// One button of the menu: the pointers (mouse, controllers, gaze) select it.
class MainMenuButton : public engine::Component, public devices::IInteractable {
 public:
  std::function<void()> Action;
  bool IsHovered = false;
  void OnHoverEntered() override { IsHovered = true; }
  void OnHoverExited() override { IsHovered = false; }
  void OnSelectEntered() override;
};

// The menu object ("EditorMainMenu", inactive): a row of the five buttons ("PanelsButton",
// "SaveButton", "PreviousSceneButton", "NextSceneButton", "ExitEditorButton") bound to the
// MainMenuActions on it. The editor's component shows it while editing.
engine::SceneObject* BuildMainMenu();
// Shows the menu below and in front of the centre camera, facing it.
void PlaceMainMenu(engine::SceneObject& menu);

}  // namespace editor
