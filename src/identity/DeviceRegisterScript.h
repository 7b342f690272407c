#pragma once
// The device page: registration of this device by the device flow. The page asks the
// authorization server for a user code, shows it in six letter slots and polls the token
// endpoint until the code is entered on the web platform, the code expires, an error comes or
// the page is left. The flow runs on the main thread; each request runs on the pool.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/MorvelRatioResponsiveScript.h"
#include "engine/core/Cancellation.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Task.h"
#include "engine/json/TimeSpan.h"
#include "engine/math/Vector2.h"

namespace engine {
class Text;
class SceneObject;
}  // namespace engine

namespace identity {

class DeviceManager;

class SixLettersMorvelCode : public engine::Component {
 public:
  static constexpr const char* LoadingLetter = "_";
  void Start() override;
  // Each character in its slot, upper-cased in ASCII only (other characters as they are);
  // the same code again changes nothing; characters beyond the last slot are not shown.
  void FillCode(const std::string& code);
  // Every slot up to the code's length shows the loading letter.
  void ResetCode(const std::string& code);

  std::vector<engine::Text*> CodeLetters;
  std::optional<std::string> CurrentCode;

 private:
  void Gather();
};

// Sized for a phone held upright or for any other screen by its base.
class DeviceRegisterScript : public app::MorvelRatioResponsiveScript {
 public:
  // Shows the loading icon and begins a registration with a fresh cancellation source.
  virtual void StartDeviceRegistration();
  void DisplayCode(const std::string& userCode);
  // "expired_token": the expired text; else the unknown-identification text. The retry button
  // shows with it.
  void DisplayError(const std::optional<std::string>& tokenErrors);
  void GoBackToMenu();
  void OnEnable() override;
  void OnDisable() override;
  void OnPhoneScreenMode() override;
  void OnDefaultScreenMode() override;

  engine::Handle<SixLettersMorvelCode> Code;
  engine::Handle<engine::SceneObject> LoadingIcon;
  engine::Handle<engine::SceneObject> ErrorMessage;
  engine::Handle<engine::SceneObject> RetryButton;
  engine::json::TimeSpan SlowDownInterval = engine::json::TimeSpan::FromSeconds(5);
  engine::Vector2 MobileDeviceSize{400, 500};
  engine::Vector2 NormalDeviceSize{700, 450};
  // The manager that registers the device; none: the main component's.
  DeviceManager* Manager = nullptr;

  // The current wait between polls (grows with "slow_down").
  engine::json::TimeSpan PollInterval() const { return interval_; }

 private:
  friend struct DeviceFlow;
  std::unique_ptr<engine::CancellationTokenSource> cancellation_;
  engine::json::TimeSpan interval_;
};

}  // namespace identity
