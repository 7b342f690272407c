/*
 * Passes clicks to the main script's back navigation and, on mobile devices, swaps this button for
 * the on-screen one at start.
 */
#include "app/BackButtonScript.h"

#include "app/MainScript.h"
#include "app/MobileBackButton.h"
#include "common/Config.h"
#include "devices/DeviceSettings.h"
#include "engine/core/SceneObject.h"

namespace app {

namespace {
// Drops the task without awaiting it, so OnClick learns nothing of its outcome.
void Detach(engine::Task<void> task) { (void)task; }
}  // namespace

void BackButtonScript::Start() {
  if (!devices::DeviceSettings::Current().IsMobile()) return;
  sceneObject()->SetActive(false);
  if (MainScript* main = Config::mainScript.get())
    if (MobileBackButton* phone = main->MobileBackButton.get()) phone->DisplayButton();
}

void BackButtonScript::OnClick() {
  if (MainScript* main = Config::mainScript.get()) Detach(main->GoBack());
}

}  // namespace app
