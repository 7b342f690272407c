/*
 * Shows one page at a time: a click goes to the helper, which deactivates the former item before
 * activating the new one, so tabs sharing a page leave it visible.
 */
#include "engine/ui/TabItem.h"

#include "engine/core/SceneObject.h"
#include "engine/ui/Graphic.h"

namespace engine {

void Item::Activate() { active_ = true; }
void Item::Deactivate() { active_ = false; }

void TabItem::Activate() {
  Item::Activate();
  if (SceneObject* page = target.get(); page && !page->activeSelf()) page->SetActive(true);
  if (Graphic* g = highlight.get()) g->set_enabled(true);
}

void TabItem::Deactivate() {
  Item::Deactivate();
  if (SceneObject* page = target.get()) page->SetActive(false);
  if (Graphic* g = highlight.get()) g->set_enabled(false);
}

void TabItem::OnPointerClick(PointerEventData& e) {
  if (!interactable || e.button != InputButton::Left) return;
  if (ListSelectionHelper* helper = selection.get()) {
    helper->Select(this);
  } else {
    // Without a helper no other tab is deactivated.
    Activate();
  }
  onSelected.Invoke();
}

void ListSelectionHelper::DeselectCurrentItem() {
  if (Item* current = currentSelectedItem.get()) current->Deactivate();
  currentSelectedItem = nullptr;
}

void ListSelectionHelper::Select(Item* item) {
  // Selecting the current item again also passes through here, hiding its page and showing it
  // anew.
  DeselectCurrentItem();
  if (!item) return;
  item->Activate();
  currentSelectedItem = item;
}

}  // namespace engine
