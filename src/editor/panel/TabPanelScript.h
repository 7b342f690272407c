#pragma once
// A panel of the editor's window with a tab list: Open/Close show and hide it, Disable/Enable
// block and free its tab list (while a pop-up is shown), and one tab item is current at a time.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Item;
class ListSelectionHelper;
class SceneObject;
}

namespace editor {

class TabPanelScript : public engine::Component {
 public:
  engine::Handle<engine::Item> DefaultItem;
  engine::Handle<engine::ListSelectionHelper> ListSelectionHelper;
  engine::Handle<engine::SceneObject> DisableMenuOverlay;

  void Open();
  void Close();
  void Enable();
  void Disable();
  void SelectItem(engine::Item* item);
  void ResetTabSelection();
  engine::Item* CurrentItem() const;

  void Start() override;
};

}  // namespace editor
