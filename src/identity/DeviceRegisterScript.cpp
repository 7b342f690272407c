/*
 * Runs the registration page: it requests a user code, shows it and polls until the server grants
 * a token or refuses. StartDeviceRegistration launches DeviceFlow::Run, which shows the code and
 * hands the device code to Poll. Poll gives the granted token to DeviceManager::InitDevice and
 * then moves the application to the Group state. Failures go to DisplayError, which offers a
 * retry. The page may close or start a new flow during a request, so the page handle and the
 * cancellation token are tested after each one.
 */
#include "identity/DeviceRegisterScript.h"

#include <algorithm>
#include <exception>

#include "common/ApplicationState.h"
#include "common/Config.h"
#include "common/Shell.h"
#include "common/Strings.h"
#include "engine/core/Async.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "identity/DeviceAuthenticationRequestHelper.h"
#include "identity/DeviceManager.h"

namespace identity {

// --- SixLettersMorvelCode -------------------------------------------------------------------------

void SixLettersMorvelCode::Gather() {
  // Slots follow the order of the children; a child without a Text gives no slot.
  CodeLetters.clear();
  auto& t = sceneObject()->transform();
  for (int i = 0; i < t.childCount(); ++i)
    if (auto* text = t.GetChild(i)->sceneObject()->GetComponentInChildren<engine::Text>(true)) CodeLetters.push_back(text);
}

void SixLettersMorvelCode::Start() { Gather(); }

void SixLettersMorvelCode::FillCode(const std::string& code) {
  if (CurrentCode == code) return;
  // The code may come before Start has run, so the slots are gathered here if needed.
  if (CodeLetters.empty()) Gather();
  // One character (a whole UTF-8 sequence) per slot, upper-cased in ASCII only: a locale's own
  // casing rules never change the code.
  size_t pos = 0;
  // Characters beyond the last slot are dropped, and a shorter code leaves the remaining slots as
  // they were.
  for (size_t slot = 0; pos < code.size() && slot < CodeLetters.size(); ++slot) {
    // UTF-8 continuation bytes have the form 10xxxxxx. For the bytes C3 A9, A9 & C0 is 80, so the
    // length grows to 2 and both bytes go into one slot.
    size_t len = 1;
    while (pos + len < code.size() && (static_cast<unsigned char>(code[pos + len]) & 0xC0) == 0x80) ++len;
    std::string letter = code.substr(pos, len);
    if (len == 1 && letter[0] >= 'a' && letter[0] <= 'z') letter[0] = static_cast<char>(letter[0] - 'a' + 'A');
    CodeLetters[slot]->set_text(letter);
    pos += len;
  }
  CurrentCode = code;
}

void SixLettersMorvelCode::ResetCode(const std::string& code) {
  if (CodeLetters.empty()) Gather();
  // Only the length of the code counts here: that many slots get the loading letter.
  for (size_t i = 0; i < code.size() && i < CodeLetters.size(); ++i) CodeLetters[i]->set_text(LoadingLetter);
  // Forgetting the code lets FillCode write the same one again instead of returning early.
  CurrentCode.reset();
}

// --- The flow ------------------------------------------------------------------------------------------

namespace {

void SetActive(const engine::Handle<engine::SceneObject>& o, bool active) {
  if (o) o->SetActive(active);
}

DeviceManager* ManagerOf(const DeviceRegisterScript& page) {
  if (page.Manager) return page.Manager;
  app::IShellSession* shell = app::Shell::Session();
  return shell ? shell->CurrentDeviceManager() : nullptr;
}

}  // namespace

// The flow as static coroutines that hold a handle to the page, not the page itself, so they can
// outlast it.
struct DeviceFlow {
  static engine::Task<void> Run(engine::Handle<DeviceRegisterScript> page, engine::CancellationToken token) {
    try {
      auto authorize = engine::RunOnIoPool([] { return DeviceAuthenticationRequestHelper::GetDeviceAuthorization(); });
      DeviceAuthorizationResponse answer = co_await authorize;
      if (!page || token.IsCancellationRequested()) co_return;
      if (answer.IsError) {
        page->DisplayError(std::nullopt);
        co_return;
      }
      page->DisplayCode(answer.UserCode);
      page->interval_ = engine::json::TimeSpan::FromSeconds(answer.Interval);
      auto poll = Poll(page, answer.DeviceCode, token);
      co_await poll;
    } catch (const engine::OperationCanceledException&) {
      // Leaving the page ends the flow without a message.
    } catch (const std::exception& e) {
      // A request that failed instead of answering: say so and offer a retry. The request's own
      // words (its method and address) are for the log, not for the user.
      engine::Log::Warning(std::string("Device registration failed: ") + e.what());
      // A cancelled flow stays silent, since a newer one may already be using the page.
      if (page && !token.IsCancellationRequested()) page->DisplayError(std::nullopt);
    }
  }

  static engine::Task<void> Poll(engine::Handle<DeviceRegisterScript> page, std::string deviceCode,
                                 engine::CancellationToken token) {
    // Each round sends one request. "authorization_pending" waits and asks again, "slow_down" does
    // so with a longer interval, and any other error ends the flow with a message.
    while (true) {
      if (!page || token.IsCancellationRequested()) co_return;
      auto request = engine::RunOnIoPool([deviceCode] { return DeviceAuthenticationRequestHelper::RequestDeviceToken(deviceCode); });
      AugmentedTokenResponse answer = co_await request;
      if (!page || token.IsCancellationRequested()) co_return;
      if (answer.Token.IsError) {
        const std::string error = answer.Token.Error.value_or("");
        // The longer interval holds for all later rounds, not only for the next wait.
        if (error == "slow_down") {
          // Slowed down at most to the longest interval a server may ask for.
          page->interval_ = engine::json::TimeSpan::FromTicks(
              std::min(page->interval_.Ticks() + page->SlowDownInterval.Ticks(),
                       engine::json::TimeSpan::FromSeconds(DeviceAuthorizationResponse::MaxInterval).Ticks()));
        } else if (error != "authorization_pending") {
          page->DisplayError(error);
          co_return;
        }
        // An interval of 5 s becomes a wait of 5000 ms; the cap of 60 s keeps the number far
        // within an int. The token is passed along so that leaving the page can cut the wait
        // short.
        auto wait = engine::Delay(static_cast<int>(page->interval_.Ticks() / engine::json::TimeSpan::TicksPerMillisecond), token);
        co_await wait;
        continue;
      }
      DeviceManager* manager = ManagerOf(*page);
      if (!manager) {
        page->DisplayError(std::nullopt);
        co_return;
      }
      SetActive(page->LoadingIcon, true);
      // InitDevice does not get the token: from here on, leaving the page no longer stops the
      // registration.
      auto init = manager->InitDevice(answer);
      const bool ok = co_await init;
      if (!page) co_return;
      SetActive(page->LoadingIcon, false);
      if (ok) app::AppState::Set(app::ApplicationState::Group);
      else page->DisplayError(std::nullopt);
      co_return;
    }
  }
};

// --- DeviceRegisterScript ------------------------------------------------------------------------------

void DeviceRegisterScript::StartDeviceRegistration() {
  SetActive(LoadingIcon, true);
  SetActive(ErrorMessage, false);
  SetActive(RetryButton, false);
  // The old flow is cancelled before its source is replaced, so a retry does not leave two flows
  // polling for one page.
  if (cancellation_) cancellation_->Cancel();
  cancellation_ = std::make_unique<engine::CancellationTokenSource>();
  // Nobody awaits this task, so Run catches the failures itself and shows them on the page.
  auto flow = DeviceFlow::Run(engine::Handle<DeviceRegisterScript>(this), cancellation_->Token());
  (void)flow;
}

void DeviceRegisterScript::DisplayCode(const std::string& userCode) {
  SetActive(LoadingIcon, false);
  if (Code) Code->FillCode(userCode);
}

void DeviceRegisterScript::DisplayError(const std::optional<std::string>& tokenErrors) {
  SetActive(LoadingIcon, false);
  if (!ErrorMessage) return;
  ErrorMessage->SetActive(true);
  // An expired code has its own text. None compares unequal to the string, so it gets the general
  // one, as other errors do.
  std::string text = tokenErrors == std::string("expired_token") ? app::Strings::ExpiredDeviceToken.ToString()
                                                                  : app::Strings::UnknownDeviceIdentitficationError.ToString();
  if (auto* label = ErrorMessage->GetComponentInChildren<engine::Text>(true)) label->set_text(text);
  SetActive(RetryButton, true);
}

void DeviceRegisterScript::GoBackToMenu() {
  if (app::IShellNavigation* shell = app::Shell::Navigation()) shell->ShowMainState(std::nullopt);
}

void DeviceRegisterScript::OnEnable() {
  // On a mobile device the first direct child that carries a Button is hidden; the loop stops
  // there, so further buttons stay.
  if (!app::Config::DeviceSettings().IsMobile()) return;
  auto& t = sceneObject()->transform();
  for (int i = 0; i < t.childCount(); ++i)
    if (engine::SceneObject* child = t.GetChild(i)->sceneObject(); child->GetComponent<engine::Button>()) {
      child->SetActive(false);
      break;
    }
}

// Cancelling only sets the request to stop: a server call already under way still finishes, and
// its answer is then dropped.
void DeviceRegisterScript::OnDisable() {
  if (cancellation_) cancellation_->Cancel();
}

void DeviceRegisterScript::OnPhoneScreenMode() {
  if (auto* rect = sceneObject()->GetComponent<engine::RectTransform>()) rect->set_sizeDelta(MobileDeviceSize);
}

// Counterpart of OnPhoneScreenMode; without a RectTransform both do nothing.
void DeviceRegisterScript::OnDefaultScreenMode() {
  if (auto* rect = sceneObject()->GetComponent<engine::RectTransform>()) rect->set_sizeDelta(NormalDeviceSize);
}

}  // namespace identity
