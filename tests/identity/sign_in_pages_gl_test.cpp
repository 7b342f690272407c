// The real application scene drawn offscreen, the fake web service as its host: from the
// landing page to the sign-in form, typed with the keyboard and clicked with the mouse, to the
// signed-in page; a wrong password shows its message. Screenshots under build/test-output/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/AppFixture.h"
#include "app/MainScript.h"
#include "content/db/Databases.h"
#include "content/storage/SPrefs.h"
#include "content/storage/StorageHelper.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/platform/SdlWindow.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "identity/AuthenticationHelper.h"
#include "identity/DeviceMetadata.h"
#include "identity/Identity.h"
#include "identity/SecretStorePreferences.h"
#include "identity/ShellPagesGlFixture.h"
#include "support/FakeWebService.h"
#include "support/OffscreenGl.h"

namespace {

using SignInPagesGl = identity_test::ShellPagesGl;
using identity_test::kH;
using identity_test::kW;

TEST_F(SignInPagesGl, LandingToSignInToTheSignedInPage) {
  engine::Log::Capture log;
  Launch(true);
  engine::SceneObject* landing = Page("Landing Page");
  ASSERT_TRUE(landing);
  Click(Find(landing, "LoginButton"));
  Step(2);
  engine::SceneObject* login = Page("Login Page");
  ASSERT_TRUE(login);
  auto* email = Find(login, "EmailInput")->GetComponent<engine::InputField>();
  auto* password = Find(login, "PasswordInput")->GetComponent<engine::InputField>();
  auto* submit = Find(login, "ConnectionButton")->GetComponent<engine::Button>();
  EXPECT_FALSE(submit->interactable());

  Click(email->sceneObject());
  ASSERT_TRUE(email->isFocused());
  Type("ann@example.org");
  // Tab moves to the password field.
  engine::InputFeed::KeyDown(engine::KeyCode::Tab);
  Step();
  engine::InputFeed::KeyUp(engine::KeyCode::Tab);
  ASSERT_TRUE(password->isFocused());
  Type("wrong-one");
  // Stay signed in, clicked on.
  auto* stay = Find(login, "Box")->GetComponent<engine::Toggle>();
  EXPECT_FALSE(stay->isOn());
  Click(stay->sceneObject());
  EXPECT_TRUE(stay->isOn());
  Click(password->sceneObject());
  EXPECT_EQ(email->text(), "ann@example.org");
  EXPECT_EQ(password->displayText(), "*********");
  EXPECT_TRUE(submit->interactable());
  ASSERT_TRUE(renderer->Screenshot(Output("identity-sign-in-form.png")));

  // A wrong password: its message on the error panel, the form usable again.
  Click(submit->sceneObject());
  ASSERT_TRUE(StepUntilReal([&] { return Find(login, "ErrorPanel")->activeSelf(); }));
  Step(2);
  EXPECT_EQ(Find(login, "ErrorText")->GetComponent<engine::Text>()->text(), "Invalid password.");
  EXPECT_FALSE(main()->CurrentUser);
  EXPECT_TRUE(main()->IsUIEnabled());
  ASSERT_TRUE(renderer->Screenshot(Output("identity-sign-in-error.png")));

  // The right one, submitted with Return.
  Click(password->sceneObject());
  password->SelectAll();
  Type("s3cret!");
  engine::InputFeed::KeyDown(engine::KeyCode::Return);
  Type("\n");
  engine::InputFeed::KeyUp(engine::KeyCode::Return);
  ASSERT_TRUE(StepUntilReal([&] { return Page("Group Selection Page") != nullptr; }));
  Step(3);
  ASSERT_TRUE(main()->CurrentUser);
  EXPECT_EQ(main()->CurrentUser->Id, "u-ann");
  EXPECT_EQ(Page("Login Page"), nullptr);
  EXPECT_TRUE(main()->IsUIEnabled());
  ASSERT_TRUE(renderer->Screenshot(Output("identity-signed-in.png")));
  const auto bodies = web.RequestsTo("/MorvelToken");
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_NE(bodies[1].body.find("password=s3cret%21&"), std::string::npos);
  // The typed passwords and the tokens stay out of the log.
  std::vector<std::string> secrets = web.identity().IssuedTokens();
  secrets.insert(secrets.end(), {"s3cret!", "s3cret%21", "wrong-one"});
  for (const auto& secret : secrets)
    for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
  EXPECT_TRUE(identity::SPrefs::GetBool("StayLogged"));
}

TEST_F(SignInPagesGl, StoredSignInIsRestoredAtTheNextStart) {
  // A first run signs in and asks to stay signed in.
  Launch(true);
  auto login = identity::AuthenticationHelper::LoginCredentialsAsync("ann@example.org", "s3cret!", true, {}, {});
  ASSERT_TRUE(StepUntilReal([&] { return login.IsCompleted(); }));
  ASSERT_TRUE(main()->CurrentUser);
  // The application closed and started again on the same data folder.
  engine->scene().Clear();
  Step(2);
  identity::SecretStorePreferences::InstallPersistent();
  app::MainScript::ResetStatics();
  Launch(true);
  ASSERT_TRUE(StepUntilReal([&] { return main()->CurrentUser != nullptr; }));
  EXPECT_EQ(main()->CurrentUser->Id, "u-ann");
  EXPECT_EQ(web.identity().RefreshGrants(), 1);
  ASSERT_TRUE(StepUntilReal([&] { return Page("Group Selection Page") != nullptr; }));
}

}  // namespace
