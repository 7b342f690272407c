#pragma once
// The application states. Each shows one page (or the experience) and has its own back
// navigation (MainScript::ChangeState and MainScript::GoBack).
#include <string>

namespace app {

enum class ApplicationState {
  Group = 0,
  Home = 1,
  Experience = 2,
  ExperienceVR = 3,
  Login = 4,
  Samples = 5,
  DownloadQueue = 6,
  LaunchError = 7,
  Settings = 8,
  Loading = 9,
  Landing = 10,
  DeviceRegister = 11,
};

const char* ToString(ApplicationState state);

// Whether the phone's on-screen back button shows in this state (on profiles that have one).
bool ShowsPhoneBackButton(ApplicationState state);
// Opacity of the page background in this state.
float BackgroundOpacity(ApplicationState state);

}  // namespace app
