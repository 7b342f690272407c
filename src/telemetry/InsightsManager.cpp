#include "telemetry/InsightsManager.h"

#include "engine/core/Log.h"

namespace telemetry {

const char* InsightsManager::Name(UIEventType type) {
  switch (type) {
    case UIEventType::AppLaunch: return "AppLaunch";
    case UIEventType::TryLogin: return "TryLogin";
    case UIEventType::TrySSOLogin: return "TrySSOLogin";
    case UIEventType::Login: return "Login";
    case UIEventType::LoginCode: return "LoginCode";
    case UIEventType::LoginFailed: return "LoginFailed";
    case UIEventType::Logout: return "Logout";
    case UIEventType::OpenSampleHome: return "OpenSampleHome";
    case UIEventType::OpenDownloadPage: return "OpenDownloadPage";
    case UIEventType::LaunchSample: return "LaunchSample";
    case UIEventType::RefreshSample: return "RefreshSample";
    case UIEventType::LaunchExperience: return "LaunchExperience";
    case UIEventType::DeleteExperience: return "DeleteExperience";
    case UIEventType::GroupChosen: return "GroupChosen";
    case UIEventType::SettingsOpen: return "SettingsOpen";
    case UIEventType::SettingsValidate: return "SettingsValidate";
    case UIEventType::RefreshList: return "RefreshList";
    case UIEventType::BackExperience: return "BackExperience";
    case UIEventType::BackLoading: return "BackLoading";
    case UIEventType::EnableGazeMode: return "EnableGazeMode";
    case UIEventType::DisableGazeMode: return "DisableGazeMode";
  }
  return "Unknown";
}

void InsightsManager::UIEvent(UIEventType type, const std::optional<std::string>& /*loginText*/) {
  // The login text may name a user: it stays out of the log.
  engine::Log::Debug("Interface event UnityUI_{}", Name(type));
}

}  // namespace telemetry
