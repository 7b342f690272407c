#pragma once
// The builder of named telemetry events. Every call is fire-and-forget: nothing raises into the
// caller. Until the telemetry sinks exist the events only reach the log.
#include <optional>
#include <string>

namespace telemetry {

class InsightsManager {
 public:
  // Interface events, named "UnityUI_" + the member name.
  enum class UIEventType {
    AppLaunch = 0,
    TryLogin = 1,
    TrySSOLogin = 2,
    Login = 3,
    LoginCode = 4,
    LoginFailed = 5,
    Logout = 6,
    OpenSampleHome = 7,
    OpenDownloadPage = 8,
    LaunchSample = 9,
    RefreshSample = 10,
    LaunchExperience = 11,
    DeleteExperience = 12,
    GroupChosen = 13,
    SettingsOpen = 14,
    SettingsValidate = 15,
    RefreshList = 16,
    BackExperience = 17,
    BackLoading = 18,
    EnableGazeMode = 19,
    DisableGazeMode = 20,
  };

  static const char* Name(UIEventType type);
  static void UIEvent(UIEventType type, const std::optional<std::string>& loginText = std::nullopt);
};

}  // namespace telemetry
