#pragma once
// Tab items with one selection. An Item is something a ListSelectionHelper can make current:
// Activate shows it as selected, Deactivate as not. A TabItem is a clickable tab: while active it
// shows its page (target) and its highlight; a click on it asks its helper to select it. The
// helper keeps at most one current item: selecting another deactivates the former first.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/ui/EventInterfaces.h"

namespace engine {

class Graphic;
class ListSelectionHelper;
class SceneObject;

class Item : public Component {
 public:
  virtual void Activate();
  virtual void Deactivate();
  bool isActive() const { return active_; }

 protected:
  bool active_ = false;
};

class TabItem : public Item, public IPointerClickHandler {
 public:
  Handle<SceneObject> target;      // the tab's page, shown while the tab is active
  Handle<Graphic> highlight;       // shown while the tab is active
  Handle<ListSelectionHelper> selection;
  bool interactable = true;
  // Raised after a click made this tab current.
  Event<> onSelected;

  void Activate() override;
  void Deactivate() override;
  void OnPointerClick(PointerEventData& e) override;
};

class ListSelectionHelper : public Component {
 public:
  Handle<Item> currentSelectedItem;
  // Deactivates the current item (none stays current).
  void DeselectCurrentItem();
  // The current item is deactivated, item activated and made current (none: just deselects).
  void Select(Item* item);
};

}  // namespace engine
