#include "app/pages/DevicePages.h"

#include <string>

#include "app/LocalizedLabel.h"
#include "app/MorvelColors.h"
#include "app/Widgets.h"
#include "app/pages/PageTemplates.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "identity/DeviceRegisterScript.h"

namespace app::DevicePages {

using engine::TextAnchor;
using namespace Widgets;

engine::SceneObject* DeviceRegisterPage(engine::Transform* parent) {
  engine::SceneObject* page = PageTemplates::SimplePage(parent, "DeviceRegister", "DeviceRegistration", "RegisterDevice", "");
  auto* script = page->AddComponent<identity::DeviceRegisterScript>();

  Label(&page->transform(), "Instructions", "Enter this code on the web platform to register this device.", 24,
        TextAnchor::MiddleCenter, MutedText, {0.5f, 1}, {0, -140}, {900, 40});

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
  Label(&error->transform(), "ErrorText", "", 22, TextAnchor::MiddleCenter, TextColor, {0.5f, 0.5f}, {0, 0}, {740, 76});
  error->sceneObject()->SetActive(false);
  script->ErrorMessage = error->sceneObject();

  engine::Button* retry = TextButton(&page->transform(), "RetryButton", "Retry", MorvelColors::Green, {0.5f, 0}, {0, 70}, {220, 56});
  engine::Handle<identity::DeviceRegisterScript> handle(script);
  retry->onClick.Subscribe([handle] {
    if (handle) handle->StartDeviceRegistration();
  });
  retry->sceneObject()->SetActive(false);
  script->RetryButton = retry->sceneObject();
  return page;
}

}  // namespace app::DevicePages
