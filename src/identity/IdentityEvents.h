#pragma once
// What the identity services tell the shell, and what the shell lets them see. The services never
// call into the main component: they raise these events, which the main component subscribes to,
// and read the shell's state through the view it installs. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/ApplicationState.h"
#include "engine/core/Event.h"

namespace model {
class ExperienceEssentials;
}

namespace identity {

class DeviceManager;
class UserIdentity;

// A launch of one experience opened by an access code (the document is fetched and checked).
struct CodeLaunchRequest {
  std::shared_ptr<model::ExperienceEssentials> document;
  std::string language;
  // 1: an experience-launch token, 2: an xAPI-launch token (the player's launch types).
  int launchType = 1;
};

struct IdentityEvents {
  // The signed-in user is now this one: a user who signed in, a stored user restored, a
  // temporary user of a code launch, or none.
  static engine::Event<std::shared_ptr<UserIdentity>>& UserChanged();
  // The signed-in user was cleared; the shell shows its main state with the message.
  static engine::Event<std::optional<std::string>>& LoggedOut();
  // The user must sign in (classroom host): the shell shows the sign-in page.
  static engine::Event<>& SignInRequired();
  // The next page after a sign-in: a state to set, or none for the main state.
  static engine::Event<std::optional<app::ApplicationState>>& NavigationRequested();
  // The online status should be checked again.
  static engine::Event<>& OnlineStatusCheckRequested();
  static engine::Event<const CodeLaunchRequest&>& CodeLaunchRequested();
  // A sign-in form locks (true) or frees (false) the whole interface while it submits.
  static engine::Event<bool>& InterfaceLockRequested();

  // What the services read of the shell; each may be empty (no user, offline, Group).
  struct ShellView {
    std::function<std::shared_ptr<UserIdentity>()> currentUser;
    std::function<bool()> isOnline;
    std::function<app::ApplicationState()> state;
    std::function<const DeviceManager*()> deviceManager;
  };
  static void SetShellView(ShellView view);
  static std::shared_ptr<UserIdentity> CurrentUser();
  static bool IsOnline();
  static app::ApplicationState State();
  static const DeviceManager* Devices();

  // Fresh events and an empty view (tests).
  static void Reset();
};

}  // namespace identity
