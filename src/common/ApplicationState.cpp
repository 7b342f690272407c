/*
 * Holds the process-wide application state and the per-state answers the interface needs: a name,
 * whether the phone's back button shows, and the background's opacity. Set records a new state and
 * raises a flag for the shell to act on later; it does not switch pages itself.
 */
#include "common/ApplicationState.h"

namespace app {

const char* ToString(ApplicationState state) {
  // No default case, so compilers that check enum switches can point out a state added without a
  // name.
  switch (state) {
    case ApplicationState::Group: return "Group";
    case ApplicationState::Home: return "Home";
    case ApplicationState::Experience: return "Experience";
    case ApplicationState::ExperienceVR: return "ExperienceVR";
    case ApplicationState::Login: return "Login";
    case ApplicationState::Samples: return "Samples";
    case ApplicationState::DownloadQueue: return "DownloadQueue";
    case ApplicationState::LaunchError: return "LaunchError";
    case ApplicationState::Settings: return "Settings";
    case ApplicationState::Loading: return "Loading";
    case ApplicationState::Landing: return "Landing";
    case ApplicationState::DeviceRegister: return "DeviceRegister";
  }
  // Reached only by a value outside the enum, such as a cast integer.
  return "Unknown";
}

bool ShowsPhoneBackButton(ApplicationState state) {
  switch (state) {
    case ApplicationState::Group:
    case ApplicationState::ExperienceVR:
    case ApplicationState::Settings:
    case ApplicationState::Landing:
      return false;
    // A state added later shows the button unless it is listed above.
    default:
      return true;
  }
}

float BackgroundOpacity(ApplicationState state) {
  switch (state) {
    case ApplicationState::Experience:
    case ApplicationState::LaunchError:
    case ApplicationState::Settings:
      return 0.78125f;
    default:
      return 0.5f;
  }
}

ApplicationState AppState::state = ApplicationState::Group;
bool AppState::shouldChange = false;
std::optional<std::string> AppState::appVersion;

void AppState::Set(ApplicationState next) {
  // Keeps a repeated request from raising the flag. Two different requests before the flag is
  // read, say Home then Login, leave one pending change, to Login.
  if (next == state) return;
  state = next;
  shouldChange = true;
}

void AppState::Reset() {
  state = ApplicationState::Group;
  shouldChange = false;
  appVersion.reset();
}

}  // namespace app
