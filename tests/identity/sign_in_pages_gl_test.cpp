// The real application scene drawn offscreen, the fake web service as its host: from the
// landing page to the sign-in form, typed with the keyboard and clicked with the mouse, to the
// signed-in page; a wrong password shows its message. Screenshots under build/test-output/.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/AppFixture.h"
#include "app/MainScript.h"
#include "content/db/Databases.h"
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
#include "identity/SPrefs.h"
#include "identity/SecretStorePreferences.h"
#include "support/FakeWebService.h"
#include "support/OffscreenGl.h"

namespace {

namespace fs = std::filesystem;
constexpr int kW = 960, kH = 540;

// The launch with real databases and the real automatic sign-in; the rest recorded.
class SignInServices : public app_test::FakeLaunchServices {
 public:
  void InitializeDatabases() override {
    Record("InitializeDatabases");
    content::Databases::InitializeAtStart();
  }
  engine::Task<bool> TryAutoLoginAsync(bool useRefreshToken, bool returnToLanding, bool logBackAfterCode) override {
    Record("TryAutoLoginAsync");
    return identity::AuthenticationHelper::TryAutoLoginAsync(useRefreshToken, returnToLanding, logBackAfterCode);
  }
};

class SignInPagesGl : public app_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    app::PlayerSettings::SetEndpoints({web.base(), web.base(), "https://shadow.invalid", "https://local.invalid"});
    identity::DeviceMetadata::SetDeviceUniqueIdForTests("gl-device");
    identity::SecretStorePreferences::InstallPersistent();
    services = std::make_shared<SignInServices>();
    web.identity().AddUser({.userName = "ann@example.org", .password = "s3cret!", .id = "u-ann", .displayName = "Ann",
                            .groupRights = R"({"w1":["experiences/read"]})"});
    web.identity().SetWorkspaceList(R"([{"Id":"w1","Name":"Safety training"}])");
    auto gl = testing_support::OpenOffscreenGl(*engine, kW, kH);
    window = std::move(gl.window);
    renderer = std::move(gl.renderer);
    window->Attach(*engine);
    engine::Input::Reset();
  }
  void TearDown() override {
    renderer.reset();
    window.reset();
    AppFixture::TearDown();
    engine::Screen::Reset();
    engine::Input::Reset();
    identity::DeviceMetadata::SetDeviceUniqueIdForTests(std::nullopt);
    app::PlayerSettings::ResetEndpoints();
    content::Databases::Reset();
  }
  fs::path Output(const char* name) { return fs::path(MORVEL_TEST_OUTPUT_DIR) / name; }

  engine::SceneObject* Find(engine::SceneObject* page, const std::string& name) {
    if (!page) return nullptr;
    std::vector<engine::SceneObject*> stack{page};
    while (!stack.empty()) {
      engine::SceneObject* o = stack.back();
      stack.pop_back();
      if (o->name == name) return o;
      for (int i = 0; i < o->transform().childCount(); ++i) stack.push_back(o->transform().GetChild(i)->sceneObject());
    }
    return nullptr;
  }
  // A mouse click in the middle of the object, as a user makes it.
  void Click(engine::SceneObject* target) {
    ASSERT_TRUE(target);
    engine::Vector3 corners[4];
    target->GetComponent<engine::RectTransform>()->GetWorldCorners(corners);
    const engine::Vector3 centre = (corners[0] + corners[2]) * 0.5f;
    const engine::Vector3 screen = engine::Camera::main()->WorldToScreenPoint(centre);
    engine::InputFeed::MouseMove({screen.x, screen.y});
    Step();
    engine::InputFeed::MouseButton(0, true);
    Step();
    engine::InputFeed::MouseButton(0, false);
    Step();
  }
  void Type(const std::string& text) {
    engine::InputFeed::Text(text);
    Step();
  }

  testing_support::FakeWebService web;
  std::unique_ptr<engine::SdlWindow> window;
  std::unique_ptr<engine::GlRenderer> renderer;
};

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
