/*
 * Holds the run's shared state and answers questions about it by combining the settings snapshot,
 * the application state, the experience slot and the shell session. Settings pass through one
 * mutex-guarded pointer: a change builds a new object and swaps the pointer, so a reader keeps the
 * snapshot it took for as long as it holds it. The mutex covers that pointer alone, not the
 * component slots.
 */
#include "common/Config.h"

#include "common/ApplicationState.h"
#include "common/Shell.h"
#include "engine/core/Uuid.h"

#include <sys/utsname.h>

#include <fstream>
#include <mutex>
#include <random>

namespace app {

namespace {

#ifndef MORVEL_VERSION
#define MORVEL_VERSION "0.1.0"
#endif

// Joins the uname fields with the distribution's name, giving for instance "Linux 6.1.0 x86_64
// (Debian GNU/Linux 12)". Either source alone is enough; if /etc/os-release cannot be opened, the
// loop is skipped.
std::string OperatingSystem() {
  std::string text;
  utsname u{};
  if (uname(&u) == 0) text = std::string(u.sysname) + " " + u.release + " " + u.machine;
  std::ifstream release("/etc/os-release");
  std::string line;
  while (std::getline(release, line)) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    // 12 is the length of "PRETTY_NAME=".
    std::string name = line.substr(12);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    text += text.empty() ? name : " (" + name + ")";
    break;
  }
  return text.empty() ? "Linux" : text;
}

std::mutex g_settingsMutex;
std::shared_ptr<const PlayerSettings> g_settings;

}  // namespace

const std::string& Config::ApplicationSessionId() {
  static const std::string id = engine::NewUuid();
  return id;
}

std::string Config::version = MORVEL_VERSION;
std::string Config::OS = OperatingSystem();

engine::Handle<MainScript> Config::mainScript;
ExperienceSlot Config::experienceScript;
engine::Handle<content::DownloadQueue> Config::downloadQueue;

std::shared_ptr<const PlayerSettings> Config::settings() {
  std::lock_guard lock(g_settingsMutex);
  return g_settings;
}

void Config::set_settings(PlayerSettings settings) {
  auto next = std::make_shared<const PlayerSettings>(std::move(settings));
  std::lock_guard lock(g_settingsMutex);
  g_settings = std::move(next);
}

void Config::UpdateSettings(const std::function<void(PlayerSettings&)>& change) {
  // With no settings published yet, the change starts from a plain object, which has no host, and
  // not from PlayerSettings::Defaults().
  PlayerSettings copy;
  {
    std::lock_guard lock(g_settingsMutex);
    if (g_settings) copy = *g_settings;
  }
  // Runs outside the lock: the mutex is not recursive, so a change that calls settings() would
  // otherwise deadlock.
  change(copy);
  set_settings(std::move(copy));
}

void Config::Reset() {
  {
    std::lock_guard lock(g_settingsMutex);
    g_settings.reset();
  }
  mainScript.reset();
  experienceScript.reset();
  downloadQueue.reset();
  Shell::Reset();
}

const IDeviceProfile& Config::DeviceSettings() { return DeviceProfile::Current(); }

// No XR runtime is loaded on this platform, so only the profile decides.
bool Config::VRDeviceConnected() {
  const IDeviceProfile& profile = DeviceSettings();
  return profile.IsWindows() || profile.IsMobile();
}

bool Config::InExperience() {
  const ApplicationState s = AppState::Get();
  if (s != ApplicationState::Experience && s != ApplicationState::ExperienceVR) return false;
  // The view is null once the component is gone, so an application state that outlasts it does not
  // count as being in the experience.
  const IRunningExperience* player = experienceScript.view();
  return player && player->IsRunning();
}

bool Config::IsUserAuthenticated() {
  const IShellSession* shell = Shell::Session();
  return shell && shell->CurrentUser() != nullptr;
}

bool Config::IsOnlineAndUserAuthenticated() {
  const IShellSession* shell = Shell::Session();
  return shell && shell->IsOnline() && IsUserAuthenticated();
}

bool Config::IsOnlineAndAuthenticated() {
  const IShellSession* shell = Shell::Session();
  if (!shell || !shell->IsOnline()) return false;
  // A signed-in user or a registered device will do here, unlike in IsOnlineAndUserAuthenticated.
  if (IsUserAuthenticated()) return true;
  return shell->IsDeviceRegistered();
}

}  // namespace app
