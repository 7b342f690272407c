/*
 * Works out one optional text per Update and writes it into the line, which is hidden when there
 * is none. Update picks the source, DaysUntil turns an expiry time into days, and OfflineText
 * turns the two day counts into wording. Nothing is kept between calls, so a change of state shows
 * on the next Update.
 */
#include "app/pages/ReconnectionWarningMessageScript.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "app/GUICanvas.h"
#include "app/MainScript.h"
#include "common/Config.h"
#include "common/Strings.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Text.h"
#include "identity/DeviceManager.h"
#include "identity/Identity.h"
#include "identity/net/ConnectionStateMessageBus.h"

namespace app {

namespace {

double DaysUntil(engine::Clock::TimePoint end) {
  const auto left = std::chrono::duration<double>(end - engine::Clock::UtcNow()).count();
  // 86400 seconds make a day; the result keeps its fraction and is negative once the time has
  // passed.
  return left / 86400.0;
}

}  // namespace

std::optional<std::string> ReconnectionWarningMessageScript::OfflineText(double deviceDays, double userDays) {
  if (deviceDays == Unlimited && userDays == Unlimited) return std::nullopt;
  if (deviceDays <= 0 || userDays <= 0) return Strings::ExpiredReconnectInfo;
  // The smaller count rules and is rounded up: 0.2 and 5 days give 1, while 1.2 and 5 give 2. The
  // first check keeps two Unlimited values, too large for an int, out of this cast.
  const int n = static_cast<int>(std::ceil(std::min(deviceDays, userDays)));
  if (n == 1) return Strings::SingularReconnectInfo;
  return Strings::PluralReconnectInfo({std::to_string(n)});
}

void ReconnectionWarningMessageScript::Update() {
  engine::Text* text = _errorText.get();
  if (!text) return;
  const ApplicationState s = MainScript::State();
  const bool pageState = s == ApplicationState::Group || s == ApplicationState::Home || s == ApplicationState::Login ||
                         s == ApplicationState::Landing;
  MainScript* main = Config::mainScript.get();
  std::optional<std::string> shown;
  if (pageState && main) {
    GUICanvas* canvas = main->GUICanvas ? main->GUICanvas->GetComponent<GUICanvas>() : nullptr;
    const std::string message = canvas && canvas->ErrorMessage() ? *canvas->ErrorMessage() : std::string();
    if (!message.empty()) {
      shown = message;
    } else if (main->ConnectionStateMessageBus && !main->ConnectionStateMessageBus->IsConnectionUp()) {
      // A side without a limit stays Unlimited, so an unregistered device or a missing user does
      // not shorten the other one's days.
      double device = Unlimited, user = Unlimited;
      if (main->DeviceManager && main->DeviceManager->IsRegistered()) {
        const auto expiry = main->DeviceManager->OfflineAccessExpirationTime();
        device = expiry ? DaysUntil(*expiry) : 0;  // no device policy: no offline access
      }
      if (main->CurrentUser) {
        const auto lifetime = std::chrono::duration_cast<engine::Clock::TimePoint::duration>(
            std::chrono::duration<double>(main->CurrentUser->ExpiresIn.TotalSeconds()));
        user = DaysUntil(main->CurrentUser->AuthTokenRetrievedTime + lifetime);
      }
      shown = OfflineText(device, user);
    }
  }
  text->set_text(shown.value_or(std::string()));
  text->set_enabled(shown.has_value());
}

}  // namespace app
