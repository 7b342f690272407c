// The shell's side of signing in: a code's experience is launched as a tile's is, the code page
// stays when a page change was pending, and the menu offers settings and sign-in or sign-out on
// the pages of a signed-in user.
#include <gtest/gtest.h>

#include "app/AppFixture.h"
#include "app/MenuItems.h"
#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "common/Strings.h"
#include "content/storage/SPrefs.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "identity/Identity.h"
#include "identity/IdentityEvents.h"
#include "model/Experience.h"
#include "model/ExperienceEssentials.h"
#include "player/ExperienceScript.h"

namespace {

using app::ApplicationState;
using app::MainScript;
using LaunchType = player::ExperienceScript::LaunchTypeEnum;

class AccountTest : public app_test::AppFixture {
 protected:
  std::shared_ptr<model::ExperienceEssentials> Document(const std::string& id) {
    auto doc = std::make_shared<model::ExperienceEssentials>();
    doc->Experience = std::make_shared<model::Experience>();
    doc->Experience->Id = id;
    return doc;
  }
  void SignIn() {
    auto user = std::make_shared<identity::UserIdentity>();
    user->Id = "u-ann";
    user->DisplayName = "Ann";
    user->AccessToken = "at-1";
    user->RefreshToken = "rt-1";
    user->GroupRights = std::map<std::string, std::vector<identity::WorkspaceRights>>{{"w1", {}}};
    user->WorkspaceNames = {{"w1", "Safety team"}};
    identity::IdentityEvents::UserChanged().Invoke(user);
    identity::SPrefs::SetString(identity::SecurePreferences::CurrentUser, R"({"Id":"u-ann"})");
    identity::SPrefs::SetBool(identity::SecurePreferences::StayLogged, true);
  }
  engine::SceneObject* Find(engine::SceneObject* page, const std::string& name) {
    for (auto* t : page->GetComponentsInChildren<engine::Transform>(true))
      if (t->sceneObject()->name == name) return t->sceneObject();
    return nullptr;
  }
  // Settings and the sign-in item are the options of the page's account menu, shown once it opens.
  void OpenAccountMenu(engine::SceneObject* page) {
    engine::SceneObject* opener = Find(page, "AccountMenu");
    ASSERT_NE(opener, nullptr);
    opener->GetComponent<engine::Button>()->onClick.Invoke();
    Step();
  }
  std::string LabelOf(engine::SceneObject* button) {
    auto* text = button->GetComponentInChildren<engine::Text>(true);
    return text ? text->text() : "";
  }
};

// Each kind of code launches its document through the tile's launch, with the code's language
// and its own launch type (the referrer of its playback events); its exit restores the sign-in.
TEST_F(AccountTest, ACodesDocumentIsLaunchedWithItsLanguageAndLaunchType) {
  Launch();
  for (const auto& [kind, type] : {std::pair{1, LaunchType::Code}, std::pair{2, LaunchType::xAPICode}}) {
    SCOPED_TRACE(kind);
    MainScript::set_State(ApplicationState::Landing);
    Step(2);
    auto doc = Document("e-" + std::to_string(kind));
    identity::IdentityEvents::CodeLaunchRequested().Invoke(identity::CodeLaunchRequest{doc, "fr", kind});
    auto* player = app::Config::experienceScript.get();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(MainScript::State(), ApplicationState::Experience);
    EXPECT_EQ(player->CurrentExperienceId, "e-" + std::to_string(kind));
    EXPECT_EQ(player->language, "fr");
    EXPECT_EQ(player->LaunchType, type);
    EXPECT_EQ(player->SyncedExperienceEssentials, doc);
    EXPECT_TRUE(main()->LaunchedWithExperienceCode);
    // A tile's launch afterwards is a menu launch again.
    main()->LaunchExperience("e-menu", "en", false);
    EXPECT_EQ(player->LaunchType, LaunchType::Menu);
    main()->LaunchedWithExperienceCode = false;
  }
  // A code's document without an id launches nothing, and its type does not stick to the next
  // document launched (a link's).
  auto* player = app::Config::experienceScript.get();
  identity::IdentityEvents::CodeLaunchRequested().Invoke(
      identity::CodeLaunchRequest{std::make_shared<model::ExperienceEssentials>(), "en", 2});
  EXPECT_EQ(player->CurrentExperienceId, "e-menu");
  main()->LaunchExperience(Document("e-link"), "en");
  EXPECT_EQ(player->LaunchType, LaunchType::Menu);
  main()->LaunchedWithExperienceCode = false;
}

// The start's sign-in chose the home page, and a code link shows the code page in the same frame:
// the code page stays (it used to be replaced by the sign-in form one frame later).
TEST_F(AccountTest, TheCodePageOvertakesAPendingPageChange) {
  Launch();
  MainScript::set_State(ApplicationState::Home);
  auto* form = main()->ShowCode();
  ASSERT_NE(form, nullptr);
  Step(3);
  EXPECT_NE(Page("Code Page"), nullptr);
  EXPECT_EQ(Page("Login Page"), nullptr);
  EXPECT_EQ(MainScript::State(), ApplicationState::Login);
}

// The workspace list and the home page of a signed-in user carry Settings and Sign out; signing
// out asks, and yes clears the stored user and its tokens and shows the landing page.
TEST_F(AccountTest, SignedInPagesOfferSettingsAndSignOut) {
  Launch();
  SignIn();
  for (const char* tag : {"Group Selection Page", "Home Page"}) {
    SCOPED_TRACE(tag);
    if (std::string(tag) == "Home Page") main()->ApplyGroupSelection("w1", identity::IdentityType::User);
    else MainScript::set_State(ApplicationState::Group);
    Step(3);
    engine::SceneObject* page = Page(tag);
    ASSERT_NE(page, nullptr);
    OpenAccountMenu(page);
    engine::SceneObject* settings = Find(page, "SettingsButton");
    engine::SceneObject* login = Find(page, "LoginOption");
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(LabelOf(login), app::Strings::Logout.ToString());
    settings->GetComponent<engine::Button>()->onClick.Invoke();
    Step(2);
    EXPECT_EQ(MainScript::State(), ApplicationState::Settings);
    EXPECT_NE(Page("Settings Page"), nullptr);
  }

  main()->ApplyGroupSelection("w1", identity::IdentityType::User);
  Step(3);
  ASSERT_NE(Page("Home Page"), nullptr);
  OpenAccountMenu(Page("Home Page"));
  engine::SceneObject* login = Find(Page("Home Page"), "LoginOption");
  ASSERT_NE(login, nullptr);
  login->GetComponent<engine::Button>()->onClick.Invoke();
  ASSERT_TRUE(app::PopUpManager::IsAPopUpActive());
  auto* popup = app::PopUpManager::currentPopUp()->GetComponent<app::Popup>();
  ASSERT_NE(popup, nullptr);
  engine::Task<void> yes = popup->Yes();
  Step(3);
  EXPECT_TRUE(yes.IsCompleted());
  EXPECT_EQ(main()->CurrentUser, nullptr);
  EXPECT_FALSE(identity::SPrefs::HasKey(identity::SecurePreferences::CurrentUser));
  EXPECT_FALSE(identity::SPrefs::HasKey(identity::SecurePreferences::StayLogged));
  EXPECT_FALSE(identity::SPrefs::GetSelectedWorkspace().has_value());
  EXPECT_EQ(MainScript::State(), ApplicationState::Landing);
  EXPECT_NE(Page("Landing Page"), nullptr);
}

// The sign-in item follows the signed-in state within a frame; signed out, it opens the sign-in
// page.
TEST_F(AccountTest, TheSignInItemFollowsTheSignedInState) {
  Launch();
  SignIn();
  MainScript::set_State(ApplicationState::Group);
  Step(3);
  ASSERT_NE(Page("Group Selection Page"), nullptr);
  OpenAccountMenu(Page("Group Selection Page"));
  engine::SceneObject* login = Find(Page("Group Selection Page"), "LoginOption");
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(LabelOf(login), app::Strings::Logout.ToString());
  main()->CurrentUser.reset();
  Step();
  EXPECT_EQ(LabelOf(login), app::Strings::Login.ToString());
  login->GetComponent<engine::Button>()->onClick.Invoke();
  EXPECT_FALSE(app::PopUpManager::IsAPopUpActive());
  Step(2);
  EXPECT_NE(Page("Login Page"), nullptr);
}

}  // namespace
