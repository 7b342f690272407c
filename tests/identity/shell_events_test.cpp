// The shell acts on what the identity services tell it.
#include <gtest/gtest.h>

#include "app/AppFixture.h"
#include "app/GUICanvas.h"
#include "common/PlayerSettings.h"
#include "identity/AuthenticationHelper.h"
#include "identity/Identity.h"
#include "identity/IdentityEvents.h"

namespace {

using identity::IdentityEvents;

class ShellEvents : public app_test::AppFixture {};

TEST_F(ShellEvents, TheMainComponentFollowsTheIdentityEvents) {
  Launch();
  ASSERT_TRUE(Page("Landing Page"));
  auto user = std::make_shared<identity::UserIdentity>();
  user->Id = "u1";
  IdentityEvents::UserChanged().Invoke(user);
  EXPECT_EQ(main()->CurrentUser, user);
  EXPECT_EQ(IdentityEvents::CurrentUser(), user);

  IdentityEvents::InterfaceLockRequested().Invoke(true);
  EXPECT_FALSE(main()->IsUIEnabled());
  IdentityEvents::InterfaceLockRequested().Invoke(false);
  EXPECT_TRUE(main()->IsUIEnabled());

  IdentityEvents::NavigationRequested().Invoke(app::ApplicationState::Group);
  Step(3);
  EXPECT_TRUE(Page("Group Selection Page"));

  // A sign-out with a message: nobody signed in, the landing page shows the message.
  identity::AuthenticationHelper::Logout(false, std::string("Session ended"));
  Step(3);
  EXPECT_FALSE(main()->CurrentUser);
  ASSERT_TRUE(Page("Landing Page"));
  auto* canvas = main()->GUICanvas->GetComponent<app::GUICanvas>();
  EXPECT_EQ(canvas->ErrorMessage(), "Session ended");

  IdentityEvents::SignInRequired().Invoke();
  Step(2);
  EXPECT_TRUE(Page("Login Page"));

  // Gone with its component: the services see no shell.
  engine->scene().Clear();
  Step();
  EXPECT_FALSE(IdentityEvents::CurrentUser());
}

}  // namespace
