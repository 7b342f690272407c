// The interfaces the layers below the shell ask through, as the running shell installs them.
#include <gtest/gtest.h>

#include "AppFixture.h"
#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "common/ApplicationState.h"
#include "common/Shell.h"
#include "identity/Identity.h"
#include "player/objects/GrabHandler.h"

namespace app_test {
namespace {

using ShellInterfaces = AppFixture;

// Session, Navigation and Scene are null until Launch and are read again once the main object is
// gone, so the test covers both ends of their lifetime.
TEST_F(ShellInterfaces, AreTheRunningMainComponentsUntilItGoes) {
  EXPECT_EQ(app::Shell::Session(), nullptr);
  EXPECT_EQ(app::Shell::Navigation(), nullptr);
  EXPECT_EQ(app::Shell::Scene(), nullptr);
  Launch(true);
  app::IShellSession* session = app::Shell::Session();
  ASSERT_NE(session, nullptr);
  ASSERT_NE(app::Shell::Navigation(), nullptr);
  ASSERT_NE(app::Shell::Scene(), nullptr);
  EXPECT_EQ(session->IsOnline(), main()->IsOnline());
  // The user is set on the main component and read back through the interface. Comparing the
  // pointers shows that both reach the same object, not an equal one.
  auto user = std::make_shared<identity::UserIdentity>();
  main()->CurrentUser = user;
  EXPECT_EQ(session->CurrentUser(), user);
  EXPECT_EQ(app::Shell::Scene()->MainObject(), main()->sceneObject());
  EXPECT_EQ(app::Shell::Scene()->CenterCamera(), main()->CenterCamera());
  // The click-to-grab handler the player finds is the one on the main object.
  EXPECT_EQ(player::GrabHandler::Instance(), main()->sceneObject()->GetComponent<player::GrabHandler>());

  // A step runs before the checks, so the interfaces need not be cleared inside Destroy itself.
  // From here on they are looked up afresh, and the session pointer taken above is not used again.
  engine::Destroy(main()->sceneObject());
  Step();
  EXPECT_EQ(app::Shell::Session(), nullptr);
  EXPECT_EQ(app::Shell::Scene(), nullptr);
  EXPECT_EQ(player::GrabHandler::Instance(), nullptr);
}

TEST_F(ShellInterfaces, APopUpAskedForBelowIsTheShellsOneModalPopUp) {
  Launch();
  bool yes = false;
  app::PopUpRequest request;
  request.mainText = "Update?";
  request.yesText = "OK";
  request.disableNoButton = true;
  // The action captures the local flag by reference, so the flag has to outlive the pop-up.
  request.yesAction = [&] { yes = true; };
  engine::Handle<engine::Component> shown = app::Shell::ShowPopUp(request);
  ASSERT_TRUE(shown.alive());
  EXPECT_EQ(app::PopUpManager::currentPopUp(), shown->sceneObject());
  auto* popup = dynamic_cast<app::Popup*>(shown.get());
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(popup->popupMainText);
  // The result of Yes() is kept in a variable so that it lives through the steps below instead of
  // ending with this statement.
  auto press = popup->Yes();
  EXPECT_TRUE(StepUntil([&] { return !shown.alive(); }, 20));
  EXPECT_TRUE(yes);
  EXPECT_FALSE(app::PopUpManager::IsAPopUpActive());
}

TEST_F(ShellInterfaces, AStateAskedForBelowIsTheOneTheShellShowsNext) {
  Launch();
  // Set takes effect in two stages: State() reads Settings at once, while ShouldChangeState stays
  // true until a later step has carried out the change.
  app::AppState::Set(app::ApplicationState::Settings);
  EXPECT_EQ(app::MainScript::State(), app::ApplicationState::Settings);
  EXPECT_TRUE(app::MainScript::ShouldChangeState);
  EXPECT_TRUE(StepUntil([&] { return Page("Settings") != nullptr || !app::MainScript::ShouldChangeState; }, 20));
  EXPECT_FALSE(app::MainScript::ShouldChangeState);
}

TEST_F(ShellInterfaces, TheDeviceProfileReadBelowIsTheDevicesOwn) {
  const app::IDeviceProfile& seen = app::Config::DeviceSettings();
  // The cast to the interface comes first so that two addresses of the same base type are
  // compared. Equal addresses mean the very same object, where equal values could come from a
  // copy.
  EXPECT_EQ(&seen, static_cast<const app::IDeviceProfile*>(&devices::DeviceSettings::Current()));
  EXPECT_EQ(seen.ParallelDownloadFiles(), devices::DeviceSettings::Current().ParallelDownloadFiles());
}

}  // namespace
}  // namespace app_test
