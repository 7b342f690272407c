#include "app/pages/DevicePages.h"

#include <string>

#include "app/LocalizedLabel.h"
#include "app/MorvelWidgets.h"
#include "app/MainScript.h"
#include "app/pages/PageTemplates.h"
#include "app/pages/SettingsPage.h"
#include "common/Config.h"
#include "common/MorvelColors.h"
#include "common/Widgets.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "identity/DeviceIdentitySettingsScript.h"
#include "identity/DeviceRegisterScript.h"

namespace app::DevicePages {

using engine::TextAnchor;
using namespace Widgets;

engine::SceneObject* DeviceRegisterPage(engine::Transform* parent) {
  engine::SceneObject* page = PageTemplates::SimplePage(parent, "DeviceRegister", "DeviceRegistration", "RegisterDevice", "");
  auto* script = page->AddComponent<identity::DeviceRegisterScript>();

  Fitted(Label(&page->transform(), "Instructions", "", 24, TextAnchor::MiddleCenter, MutedText, {0.5f, 1}, {0, -140},
               {900, 40}))
      ->sceneObject()
      ->AddComponent<LocalizedLabel>()
      ->SetKey("DeviceRegisterInstructions");

  // Six slots, each a panel with its letter.
  constexpr float kSlot = 96, kGap = 18;
  engine::RectTransform* row = Rect(&page->transform(), "Code", {0.5f, 0.5f}, {0, 20}, {6 * kSlot + 5 * kGap, kSlot + 24});
  for (int i = 0; i < 6; ++i) {
    const float x = -(6 * kSlot + 5 * kGap) / 2 + kSlot / 2 + i * (kSlot + kGap);
    engine::Image* slot = Panel(&row->transform(), "Letter" + std::to_string(i), Surface, {0.5f, 0.5f}, {x, 0}, {kSlot, kSlot + 24});
    Label(&slot->transform(), "Text", identity::SixLettersMorvelCode::LoadingLetter, 64, TextAnchor::MiddleCenter, TextColor,
          {0.5f, 0.5f}, {0, 0}, {kSlot, kSlot + 24}, true);
  }
  script->Code = row->sceneObject()->AddComponent<identity::SixLettersMorvelCode>();

  engine::Image* loading = Panel(&page->transform(), "LoadingIcon", MorvelColors::Green, {0.5f, 0.5f}, {0, -110}, {48, 48});
  script->LoadingIcon = loading->sceneObject();

  engine::Image* error = Panel(&page->transform(), "ErrorMessage", {0.35f, 0.09f, 0.11f, 1}, {0.5f, 0}, {0, 150}, {760, 84});
  Fitted(Label(&error->transform(), "ErrorText", "", 22, TextAnchor::MiddleCenter, TextColor, {0.5f, 0.5f}, {0, 0},
               {740, 76}));
  error->sceneObject()->SetActive(false);
  script->ErrorMessage = error->sceneObject();

  engine::Button* retry = TextButton(&page->transform(), "RetryButton", "", MorvelColors::Green, {0.5f, 0}, {0, 70}, {220, 56});
  MorvelButtonScript::AddTo(retry, "Retry");
  engine::Handle<identity::DeviceRegisterScript> handle(script);
  retry->onClick.Subscribe([handle] {
    if (handle) handle->StartDeviceRegistration();
  });
  retry->sceneObject()->SetActive(false);
  script->RetryButton = retry->sceneObject();
  return page;
}

engine::SceneObject* AddDeviceSection(engine::SceneObject* settingsPage) {
  // In the settings page's toggle column, under its rows (the page places it); on another page,
  // at the page's top.
  engine::Transform* column = &settingsPage->transform();
  for (engine::Transform* child : settingsPage->transform().children())
    if (child->sceneObject()->name == "Left") column = child;
  engine::Image* section = Panel(column, "DeviceIdentity", Surface, {0, 1}, {0, -10 * Settings::RowHeight - 10}, {410, 160});
  auto* script = section->sceneObject()->AddComponent<identity::DeviceIdentitySettingsScript>();
  auto row = [&](const std::string& name, const std::string& caption, float y) {
    Fitted(Label(&section->transform(), name + "Label", "", 18, TextAnchor::MiddleLeft, MutedText, {0, 1}, {14, y},
                 {130, 32}))
        ->sceneObject()
        ->AddComponent<LocalizedLabel>()
        ->SetKey(caption);
    return Fitted(Label(&section->transform(), name, "", 18, TextAnchor::MiddleLeft, TextColor, {0, 1}, {150, y}, {250, 32}));
  };
  script->DeviceId = row("DeviceId", "DeviceLabel", -10);
  script->ParentOrgDisplayName = row("ParentOrgDisplayName", "OrganisationLabel", -44);
  script->TokenExpirationDate = row("TokenExpirationDate", "TokenExpiresLabel", -78);
  engine::Image* loading = Panel(&section->transform(), "LoadingIcon", MorvelColors::Green, {0, 1}, {150, -82}, {24, 24});
  loading->sceneObject()->SetActive(false);
  script->LoadingIcon = loading->sceneObject();
  engine::Button* refresh = TextButton(&section->transform(), "RefreshTokenButton", "", MorvelColors::Green, {1, 0},
                                       {-12, 10}, {180, 40});
  ButtonLabel(refresh)->sceneObject()->AddComponent<LocalizedLabel>()->SetKey("RenewToken");
  script->RefreshTokenButton = refresh;
  if (auto* settings = settingsPage->GetComponent<Settings>()) settings->DeviceSection = section->sceneObject();
  engine::Handle<identity::DeviceIdentitySettingsScript> handle(script);
  refresh->onClick.Subscribe([handle] {
    if (handle) handle->RefreshToken();
  });
  if (MainScript* main = Config::mainScript.get()) script->_connectionStateMessageBus = main->ConnectionStateMessageBus;

  engine::Image* icon = Panel(&settingsPage->transform(), "DeviceIcon", MorvelColors::Green, {1, 1}, {-40, -110}, {28, 28});
  auto* iconScript = settingsPage->AddComponent<identity::DeviceIconScript>();
  iconScript->DeviceIcon = icon->sceneObject();
  return section->sceneObject();
}

}  // namespace app::DevicePages
