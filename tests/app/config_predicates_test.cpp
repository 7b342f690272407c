/*
 * Checks that the app's sign-in and connection predicates follow the live main component instead
 * of remembering earlier answers. They are read once before any launch, then for each mix of
 * online and signed in, with a fresh component each time.
 */
#include <gtest/gtest.h>

#include "AppFixture.h"
#include "identity/Identity.h"

namespace app_test {
namespace {

using ConfigPredicates = AppFixture;

TEST_F(ConfigPredicates, FollowTheMainComponentItsUserAndTheConnection) {
  // Before the main component registers, nobody is signed in and nothing is online.
  EXPECT_FALSE(app::Config::IsUserAuthenticated());
  EXPECT_FALSE(app::Config::IsOnlineAndAuthenticated());
  EXPECT_FALSE(app::Config::InExperience());
  EXPECT_TRUE(app::Config::VRDeviceConnected());  // the test profile is a desktop

  struct Case {
    bool online;
    bool user;
    bool userAuth, onlineUser, onlineAuth;
  };
  // The second case tells the predicates apart: a user signed in while offline counts as
  // authenticated, but not as online and authenticated.
  for (Case c : {Case{false, false, false, false, false}, Case{false, true, true, false, false},
                 Case{true, false, false, false, false}, Case{true, true, true, true, true}}) {
    SCOPED_TRACE(::testing::Message() << "online " << c.online << " user " << c.user);
    Launch(c.online);
    main()->CurrentUser = c.user ? std::make_shared<identity::UserIdentity>() : nullptr;
    EXPECT_EQ(app::Config::IsUserAuthenticated(), c.userAuth);
    EXPECT_EQ(app::Config::IsOnlineAndUserAuthenticated(), c.onlineUser);
    EXPECT_EQ(app::Config::IsOnlineAndAuthenticated(), c.onlineAuth);
    // Removes this round's component, and the frame lets the removal finish before the next
    // Launch.
    engine::Destroy(main()->sceneObject());
    Step();
  }
}

}  // namespace
}  // namespace app_test
