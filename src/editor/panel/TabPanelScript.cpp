/*
 * Shows, hides and blocks a tab panel, and passes tab selection on to its list helper when there
 * is one.
 */
#include "editor/panel/TabPanelScript.h"

#include "devices/DeviceHelper.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/TabItem.h"

namespace editor {

void TabPanelScript::Start() {
  for (engine::Canvas* canvas : GetComponentsInChildren<engine::Canvas>(true))
    devices::DeviceHelper::EnableRightRaycaster(canvas->sceneObject());
}

void TabPanelScript::Open() {
  if (!sceneObject()->activeSelf()) sceneObject()->SetActive(true);
}

void TabPanelScript::Close() { sceneObject()->SetActive(false); }

void TabPanelScript::Enable() {
  if (auto* overlay = DisableMenuOverlay.get()) overlay->SetActive(false);
}

void TabPanelScript::Disable() {
  // The sense is inverted: the overlay is active while the tabs are disabled.
  if (auto* overlay = DisableMenuOverlay.get()) overlay->SetActive(true);
}

engine::Item* TabPanelScript::CurrentItem() const {
  const engine::ListSelectionHelper* helper = ListSelectionHelper.get();
  return helper ? helper->currentSelectedItem.get() : nullptr;
}

void TabPanelScript::SelectItem(engine::Item* item) {
  if (auto* helper = ListSelectionHelper.get()) {
    helper->Select(item);
  } else if (item) {
    // Without a helper the item is activated directly, and CurrentItem() goes on returning null.
    item->Activate();
  }
}

void TabPanelScript::ResetTabSelection() {
  // With nothing current the default tab is not opened, so a reset never makes a first selection.
  if (CurrentItem()) SelectItem(DefaultItem.get());
}

}  // namespace editor
