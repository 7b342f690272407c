#pragma once
// The editor's main menu: open the panels, save, next and previous scene, exit (asking first when
// changes would be lost). Each acts only while the editor is the current experience component,
// except exit, which also leaves a play. BuildMainMenu makes the menu's buttons.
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

// The menu object under parent: a world-space panel with the five buttons ("MainMenu"), bound
// to a MainMenuActions on it.
engine::SceneObject* BuildMainMenu(engine::SceneObject* parent);

}  // namespace editor
