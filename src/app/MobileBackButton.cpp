/*
 * Shows the phone's back button in the application states that allow it and turns a tap into a
 * flag on the phone controls. On devices without such a button, Start deactivates the object.
 */
#include "app/MobileBackButton.h"

#include "app/MainScript.h"
#include "devices/BaseControls.h"
#include "devices/DeviceSettings.h"
#include "engine/core/SceneObject.h"

namespace app {

void MobileBackButton::Start() {
  if (devices::DeviceSettings::Current().DisplayBackButton()) DisplayButton();
  else sceneObject()->SetActive(false);
}

void MobileBackButton::Update() {
  if (!devices::DeviceSettings::Current().DisplayBackButton()) return;
  if (ShowsPhoneBackButton(MainScript::State())) DisplayButton();
  else DisplayNone();
}

void MobileBackButton::DisplayButton() {
  if (ExperienceButton) ExperienceButton->SetActive(true);
}

void MobileBackButton::DisplayNone() {
  if (ExperienceButton) ExperienceButton->SetActive(false);
}

void MobileBackButton::ClickBackButton() {
  // With any other kind of controls the cast gives null and the tap is ignored.
  if (auto* phone = dynamic_cast<devices::MobileControls*>(&devices::DeviceSettings::Current().Controls()))
    phone->IsBackButtonPressed = true;
}

}  // namespace app
