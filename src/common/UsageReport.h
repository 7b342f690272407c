#pragma once
// The one entry through which code below the telemetry layer counts a user's step as usage
// telemetry (a UI event). Start-up installs the insights manager (telemetry/InsightsManager.h) as
// the sink; until then a step is not counted. Main thread; never throws.
#include <optional>
#include <string>

namespace app {

// The sign-in steps the identity services count.
enum class SignInActivity { Login, LoginCode, Logout };

struct UsageReport {
  // text: the name typed (Login), the user id (LoginCode), the display name (Logout).
  using Sink = void (*)(SignInActivity activity, const std::optional<std::string>& text) noexcept;
  static void Install(Sink sink) noexcept;
  static void SignIn(SignInActivity activity, const std::optional<std::string>& text) noexcept;
};

}  // namespace app
