/*
 * Keeps the identity events and the installed shell view in one process-wide holder, reached
 * through Slot. The event accessors return references into that holder, while the state readers
 * call the view's functions and fall back to a default where one is empty. Reset replaces the
 * whole holder, so a reference taken before it must not be used afterwards.
 */
#include "identity/IdentityEvents.h"

namespace identity {

namespace {
struct Holder {
  engine::Event<std::shared_ptr<UserIdentity>> signedIn;
  engine::Event<std::optional<std::string>> loggedOut;
  engine::Event<> signInRequired;
  engine::Event<std::optional<app::ApplicationState>> navigation;
  engine::Event<> onlineCheck;
  engine::Event<const CodeLaunchRequest&> codeLaunch;
  engine::Event<bool> interfaceLock;
  IdentityEvents::ShellView view;
};
std::unique_ptr<Holder>& Slot() {
  // Built at first use, so it also works during static initialization; returned by reference so
  // that Reset can replace it.
  static std::unique_ptr<Holder> h = std::make_unique<Holder>();
  return h;
}
}  // namespace

engine::Event<std::shared_ptr<UserIdentity>>& IdentityEvents::UserChanged() { return Slot()->signedIn; }
engine::Event<std::optional<std::string>>& IdentityEvents::LoggedOut() { return Slot()->loggedOut; }
engine::Event<>& IdentityEvents::SignInRequired() { return Slot()->signInRequired; }
engine::Event<std::optional<app::ApplicationState>>& IdentityEvents::NavigationRequested() { return Slot()->navigation; }
engine::Event<>& IdentityEvents::OnlineStatusCheckRequested() { return Slot()->onlineCheck; }
engine::Event<const CodeLaunchRequest&>& IdentityEvents::CodeLaunchRequested() { return Slot()->codeLaunch; }

engine::Event<bool>& IdentityEvents::InterfaceLockRequested() { return Slot()->interfaceLock; }

// Replaces all four functions at once; one left empty in the new view goes back to its default.
void IdentityEvents::SetShellView(ShellView view) { Slot()->view = std::move(view); }
std::shared_ptr<UserIdentity> IdentityEvents::CurrentUser() {
  auto& f = Slot()->view.currentUser;
  return f ? f() : nullptr;
}
bool IdentityEvents::IsOnline() {
  auto& f = Slot()->view.isOnline;
  // The emptiness test comes first because calling an empty std::function throws.
  return f && f();
}
app::ApplicationState IdentityEvents::State() {
  auto& f = Slot()->view.state;
  return f ? f() : app::ApplicationState::Group;
}
const DeviceManager* IdentityEvents::Devices() {
  auto& f = Slot()->view.deviceManager;
  return f ? f() : nullptr;
}

void IdentityEvents::Reset() { Slot() = std::make_unique<Holder>(); }

}  // namespace identity
