/*
 * Builds the device registration page and the device section of the settings page, then hands
 * their parts to the scripts that run them. Both functions create objects under a given parent,
 * add an identity script and fill its public fields with the texts, icons and buttons just made.
 * Clicks travel the other way, from a button through a handle to a method of the script. The error
 * panel, the retry button and the section's loading icon start inactive. Captions take a
 * localization key instead of fixed text.
 */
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
#include "engine/ui/LayoutGroup.h"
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
  // A card in the middle of the screen, whose size the page's script sets for a phone held upright
  // or for every other screen: there, wide enough for the back button beside the title.
  script->NormalDeviceSize = {900, 560};
  // Anchors and pivot all sit at the centre, so a later change of size grows or shrinks the card
  // evenly around the middle of the screen.
  auto* card = page->GetComponent<engine::RectTransform>();
  card->set_anchorMin({0.5f, 0.5f});
  card->set_anchorMax({0.5f, 0.5f});
  card->set_pivot({0.5f, 0.5f});
  card->set_anchoredPosition({0, 0});
  card->set_sizeDelta(script->NormalDeviceSize);
  // The title shrinks to the card's width rather than run past a phone's edges.
  for (engine::Transform* child : page->transform().children()) {
    // The title comes from the page template and is found by its object name; if the template
    // renames it, this loop silently changes nothing.
    if (child->sceneObject()->name != "Title") continue;
    engine::SceneObject* title = child->sceneObject();
    auto* rect = title->GetComponent<engine::RectTransform>();
    rect->set_anchorMin({0, 1});
    rect->set_anchorMax({1, 1});
    // With anchors stretched across the card, the x value is a difference from the card's width:
    // -40 on a 900 wide card gives 860. The height stays as the template set it.
    rect->set_sizeDelta({-40, rect->sizeDelta().y});
    Fitted(title->GetComponent<engine::Text>());
  }

  // The text is empty here because LocalizedLabel supplies it from the key. The zero width is a
  // placeholder, replaced by the stretched anchors below.
  engine::Text* instructions = Fitted(Label(&page->transform(), "Instructions", "", 24, TextAnchor::MiddleCenter,
                                            MutedText, {0.5f, 1}, {0, -110}, {0, 40}));
  instructions->sceneObject()->AddComponent<LocalizedLabel>()->SetKey("DeviceRegisterInstructions");
  // As wide as the card, whichever size it has.
  auto* instructionsRect = instructions->sceneObject()->GetComponent<engine::RectTransform>();
  instructionsRect->set_anchorMin({0, 1});
  instructionsRect->set_anchorMax({1, 1});
  instructionsRect->set_sizeDelta({-40, 40});

  // Six slots, each a panel with its letter, sharing the card's width.
  constexpr float kSlot = 96, kGap = 12, kMargin = 24;
  engine::RectTransform* row = Rect(&page->transform(), "Code", {0.5f, 0.5f}, {0, 20}, {0, kSlot + 24});
  row->set_anchorMin({0, 0.5f});
  row->set_anchorMax({1, 0.5f});
  // Stretched like the title: 900 - 2 * 24 leaves 852 for the row. Six slots of 96 with five gaps
  // of 12 need 576 + 60 = 636, so they fit at full size.
  row->set_sizeDelta({-2 * kMargin, kSlot + 24});
  auto* slots = row->sceneObject()->AddComponent<engine::HorizontalLayoutGroup>();
  slots->spacing = kGap;
  // The layout group leaves heights alone, so the slots keep their own kSlot + 24 = 120.
  slots->childControlHeight = false;
  slots->childForceExpandHeight = false;
  slots->childAlignment = TextAnchor::MiddleCenter;
  for (int i = 0; i < 6; ++i) {
    engine::Image* slot = Panel(&row->transform(), "Letter" + std::to_string(i), Surface, {0.5f, 0.5f}, {0, 0}, {kSlot, kSlot + 24});
    // A slot shows the loading letter until the code replaces it.
    Label(&slot->transform(), "Text", identity::SixLettersMorvelCode::LoadingLetter, 64, TextAnchor::MiddleCenter, TextColor,
          {0.5f, 0.5f}, {0, 0}, {kSlot, kSlot + 24}, true);
  }
  // Added to the row after the loop, when the six slots and their Text children already exist
  // under it.
  script->Code = row->sceneObject()->AddComponent<identity::SixLettersMorvelCode>();

  engine::Image* loading = Panel(&page->transform(), "LoadingIcon", MorvelColors::Green, {0.5f, 0.5f}, {0, -110}, {48, 48});
  script->LoadingIcon = loading->sceneObject();

  // The error and the retry under it fill the card's bottom, below the code.
  engine::Image* error = Panel(&page->transform(), "ErrorMessage", {0.35f, 0.09f, 0.11f, 1}, {0.5f, 0}, {0, 84},
                               {script->MobileDeviceSize.x - 20, 84});
  // Panel and text take their widths from the phone-sized card, so they fit both sizes: the panel
  // is 20 narrower than that card, and the text another 16 narrower than the panel.
  Fitted(Label(&error->transform(), "ErrorText", "", 22, TextAnchor::MiddleCenter, TextColor, {0.5f, 0.5f}, {0, 0},
               {script->MobileDeviceSize.x - 36, 76}));
  error->sceneObject()->SetActive(false);
  script->ErrorMessage = error->sceneObject();

  // The button's offset and height add up to 18 + 56 = 74, which keeps it under the error panel
  // that starts at 84.
  engine::Button* retry = TextButton(&page->transform(), "RetryButton", "", MorvelColors::Green, {0.5f, 0}, {0, 18}, {220, 56});
  MorvelButtonScript::AddTo(retry, "Retry");
  // The click handler holds a handle rather than the raw pointer, so a click after the script is
  // destroyed does nothing.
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
  // The column is recognised by its object name; without a child called "Left" the page itself
  // stays the parent.
  for (engine::Transform* child : settingsPage->transform().children())
    if (child->sceneObject()->name == "Left") column = child;
  // The offset skips ten rows of the column plus a margin of 10, so it has to follow any change in
  // the number of toggle rows above.
  engine::Image* section = Panel(column, "DeviceIdentity", Surface, {0, 1}, {0, -10 * Settings::RowHeight - 10}, {410, 160});
  auto* script = section->sceneObject()->AddComponent<identity::DeviceIdentitySettingsScript>();
  // Makes one line of the section, a localized caption and an empty value text, and returns the
  // value text for the script to fill. Lines are 32 high and 34 apart (-10, -44, -78), leaving 2
  // between them.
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
  // Takes the place of the expiry date's value, at the same x of 150; the extra 4 in y centres a
  // 24 high icon in the 32 high line.
  engine::Image* loading = Panel(&section->transform(), "LoadingIcon", MorvelColors::Green, {0, 1}, {150, -82}, {24, 24});
  loading->sceneObject()->SetActive(false);
  script->LoadingIcon = loading->sceneObject();
  engine::Button* refresh = TextButton(&section->transform(), "RefreshTokenButton", "", MorvelColors::Green, {1, 0},
                                       {-12, 10}, {180, 40});
  ButtonLabel(refresh)->sceneObject()->AddComponent<LocalizedLabel>()->SetKey("RenewToken");
  script->RefreshTokenButton = refresh;
  // A page without a Settings component still gets a working section; there is just nobody to hand
  // it to for placing.
  if (auto* settings = settingsPage->GetComponent<Settings>()) settings->DeviceSection = section->sceneObject();
  engine::Handle<identity::DeviceIdentitySettingsScript> handle(script);
  refresh->onClick.Subscribe([handle] {
    if (handle) handle->RefreshToken();
  });
  // The bus is taken once, at build time: without a main script at this moment the field keeps its
  // initial value.
  if (MainScript* main = Config::mainScript.get()) script->_connectionStateMessageBus = main->ConnectionStateMessageBus;

  engine::Image* icon = Panel(&settingsPage->transform(), "DeviceIcon", MorvelColors::Green, {1, 1}, {-40, -110}, {28, 28});
  // Icon and script belong to the page and not to the section, so they keep working while the
  // section is hidden.
  auto* iconScript = settingsPage->AddComponent<identity::DeviceIconScript>();
  iconScript->DeviceIcon = icon->sceneObject();
  return section->sceneObject();
}

}  // namespace app::DevicePages
