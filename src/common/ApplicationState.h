#pragma once
// The application states. Each shows one page (or the experience) and has its own back
// navigation (MainScript::ChangeState and MainScript::GoBack).
#include <optional>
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

// The application state of the process. Any layer may ask for a state; the shell's next frame
// shows it (MainScript::State and set_State are the same values). Main thread only.
struct AppState {
  static ApplicationState state;
  // A change is waiting for the next frame.
  static bool shouldChange;
  static std::optional<std::string> appVersion;

  static ApplicationState Get() { return state; }
  // A different value marks a change; the same value does nothing.
  static void Set(ApplicationState next);
  // Back to Group with no pending change (tests).
  static void Reset();
};

// Whether the phone's on-screen back button shows in this state (on profiles that have one).
bool ShowsPhoneBackButton(ApplicationState state);
// Opacity of the page background in this state.
float BackgroundOpacity(ApplicationState state);

}  // namespace app
