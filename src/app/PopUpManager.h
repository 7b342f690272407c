#pragma once
// At most one modal pop-up at a time: on the GUI canvas while the user is on the pages, in
// front of the camera while an experience runs. Every pop-up of the application is made here.
// Main thread only.
#include <optional>
#include <string>

#include "engine/core/Object.h"

namespace engine {
class SceneObject;
}

namespace app {

class Popup;

class PopUpManager {
 public:
  static constexpr const char* PopupTemplate = "Gui/Prefabs/Popups/Popup";
  static constexpr const char* InExperiencePopupTemplate = "Gui/Prefabs/Popups/InExperiencePopup";

  // Closes the current pop-up (its callbacks do not run), creates the new one with these texts
  // (either may be none) and, when disableButtons, hides its buttons. The caller fills the rest
  // in the same frame. Throws std::runtime_error when the template is missing.
  static Popup* CreatePopup(const std::optional<std::string>& mainText, const std::optional<std::string>& secondaryText,
                            bool disableButtons);
  static bool IsAPopUpActive();
  // Destroys the current pop-up; nothing when there is none.
  static void DestroyPopUp();
  // The current pop-up's object, or none.
  static engine::SceneObject* currentPopUp();
  // Registers the two pop-up templates.
  static void RegisterTemplates();

 private:
  friend class Popup;
  // Forgets popup if it is the current one (it is closing itself).
  static void Forget(const engine::SceneObject* popup);
  static engine::Handle<engine::SceneObject> current_;
};

}  // namespace app
