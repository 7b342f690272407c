// The real player against the fake web service, drawn offscreen and driven by mouse clicks: sign
// in, pick a workspace, the home page with its program grids, a tile downloaded with its
// progress pop-up, launched into its first world, exited back home, deleted with confirmation.
// Screenshots of each step under build/test-output/.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/GUICanvas.h"
#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "app/pages/ExperienceElement.h"
#include "app/pages/Home.h"
#include "app/pages/MyWorkspacesPageScript.h"
#include "common/Config.h"
#include "content/db/Queries.h"
#include "content/download/DownloadQueue.h"
#include "content/download/ExperienceDownloader.h"
#include "content/download/ExperienceDownloaderHelper.h"
#include "content/storage/MediaHelper.h"
#include "identity/ShellPagesGlFixture.h"
#include "player/ExperienceScript.h"

namespace {

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(MORVEL_SOURCE_DIR) + "/tests/fixtures/experiences/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Row {
  std::string id, title, program;
};

// The sign-in launch with the data folders made as at a real start.
class HomeServices : public identity_test::ShellServices {
 public:
  void CreateStorageFolders() override {
    Record("CreateStorageFolders");
    app::LaunchServices::CreateStorageFolders();
  }
};

class HomeGl : public identity_test::ShellPagesGl {
 protected:
  void SetUp() override {
    ShellPagesGl::SetUp();
    services = std::make_shared<HomeServices>();
    web.identity().AddUser({.userName = "ben@example.org", .password = "b3n-pass", .id = "u-ben", .displayName = "Ben",
                            .groupRights = R"({"w1":["experiences/read"],"w2":["experiences/read"],"w3":["experiences/read"]})"});
    web.identity().SetWorkspaceList(
        R"([{"Id":"w1","Name":"Beta"},{"Id":"w2","Name":"alpha"},{"Id":"w3","Name":"Gamma"}])");
    content::ExperienceDownloaderHelper::SetAvailableSpaceSource([] { return std::int64_t{0}; });
  }
  void TearDown() override {
    content::ExperienceDownloaderHelper::SetAvailableSpaceSource({});
    ShellPagesGl::TearDown();
  }

  // Six experiences of workspace w1 in two programs, listed at sign-in, each served with its
  // picture and document.
  void Catalogue() {
    const std::vector<Row> rows = {{"e1", "Fire exits", "Safety"},      {"e2", "ladder use", "Safety"},
                                   {"e3", "Chemical spills", "Safety"}, {"e4", "Welcome tour", "Onboarding"},
                                   {"e5", "Badge and access", "Onboarding"}, {"e6", "Canteen", "Onboarding"}};
    const nlohmann::json doc = nlohmann::json::parse(Fixture("stored-pic360.json"));
    nlohmann::json list = nlohmann::json::array();
    for (const Row& r : rows) {
      nlohmann::json served = doc;
      served["experience"]["id"] = r.id;
      served["experience"]["GroupName"] = "w1";
      served["experience"]["Title"] = r.title;
      served["experience"]["ProgramName"] = r.program;
      served["experience"]["ThumbnailPath"] = "/thumbs/" + r.id + ".png";
      served["experience"]["DefaultLanguage"] = "en";
      served["experience"]["OtherLanguages"] = {"fr"};
      // The first one's picture carries padding after its end, so that it arrives in several pieces.
      std::string sky = Fixture("sky360.png");
      if (r.id == "e1") sky.append(160 * 1024, '\0');
      served["resourceManifest"]["resources"]["Pic360"][0]["SizeInBytes"] = sky.size();
      list.push_back(served["experience"]);
      web.AddFile("/thumbs/" + r.id + ".png", Fixture("sky360.png"));
      web.AddExperienceDocument(r.id, "en", served.dump());
      web.AddMedia(r.id, "Pic360", "sky360", sky);
    }
    web.identity().SetExperienceList(list.dump());
    web.AddGradient("#000000", "#ffffff", Fixture("sky360.png"));
    app::Config::UpdateSettings([&](app::PlayerSettings& s) { s.set_Host(web.base()); });
  }

  void SignIn(const std::string& email, const std::string& password) {
    Click(Find(Page("Landing Page"), "LoginButton"));
    Step(2);
    engine::SceneObject* login = Page("Login Page");
    ASSERT_TRUE(login);
    Click(Find(login, "EmailInput"));
    Type(email);
    Click(Find(login, "PasswordInput"));
    Type(password);
    Click(Find(login, "ConnectionButton"));
    ASSERT_TRUE(StepUntilReal([&] { return Page("Group Selection Page") != nullptr; }));
    Step(3);
  }

  app::ExperienceElement* Tile(const std::string& id) {
    engine::SceneObject* o = Find(Page("Home Page"), id);
    return o ? o->GetComponent<app::ExperienceElement>() : nullptr;
  }
  app::Popup* CurrentPopup() {
    engine::SceneObject* o = app::PopUpManager::currentPopUp();
    return o ? o->GetComponent<app::Popup>() : nullptr;
  }
  void Shot(const char* name) { ASSERT_TRUE(renderer->Screenshot(Output(name))); }
};

TEST_F(HomeGl, SignInDownloadLaunchExitAndDelete) {
  Launch(true);
  Catalogue();
  SignIn("ben@example.org", "b3n-pass");

  // The workspace page lists the user's workspaces by name.
  engine::SceneObject* groups = Page("Group Selection Page");
  engine::SceneObject* tiles = Find(groups, "UserWorkspaces");
  ASSERT_TRUE(tiles && tiles->activeSelf());
  std::vector<std::string> names;
  for (engine::Transform* t : Find(tiles, "Tiles")->transform().children())
    names.push_back(t->sceneObject()->GetComponent<app::WorkspaceTileScript>()->WorkspaceName->text());
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "Gamma"}));
  EXPECT_FALSE(Find(groups, "DeviceWorkspaces")->activeSelf());
  Step(2);
  Shot("home-workspaces-page.png");

  // Picking "Beta" opens its home page: two programs, the first in order shown.
  Click(Find(tiles, "Tiles")->transform().GetChild(1)->sceneObject());
  ASSERT_TRUE(StepUntilReal([&] { return Page("Home Page") != nullptr; }));
  auto* home = Page("Home Page")->GetComponent<app::Home>();
  EXPECT_EQ(home->Title(), "Beta");
  EXPECT_EQ(home->Programs, (std::vector<std::string>{"Onboarding", "Safety"}));
  ASSERT_TRUE(StepUntilReal([&] { return Tile("e4") && Tile("e4")->thumbnailSet; }));
  Step(5);
  EXPECT_TRUE(home->ProgramsGOs["Onboarding"]->activeSelf());
  EXPECT_FALSE(home->ProgramsGOs["Safety"]->activeSelf());
  EXPECT_TRUE(Tile("e4")->queueButton->activeSelf());
  Shot("home-page-onboarding.png");
  Click(Find(Page("Home Page"), "NextProgram"));
  ASSERT_TRUE(StepUntilReal([&] { return Tile("e1") && Tile("e1")->thumbnailSet; }));
  Step(5);
  EXPECT_TRUE(home->ProgramsGOs["Safety"]->activeSelf());
  // Titles in lower-cased culture order: "Chemical spills", "Fire exits", "ladder use".
  std::vector<std::string> order;
  for (engine::Transform* t : home->ProgramsGOs["Safety"]->transform().children()) order.push_back(t->sceneObject()->name);
  EXPECT_EQ(order, (std::vector<std::string>{"e3", "e1", "e2"}));
  Shot("home-page-safety.png");

  // Download "Fire exits", slowly enough to watch its progress.
  web.SetMediaPieceDelay(150);
  app::ExperienceElement* tile = Tile("e1");
  Click(tile->queueButton.get());
  ASSERT_TRUE(tile->_experienceDownloader);
  EXPECT_TRUE(tile->downloadingButton->activeSelf());
  EXPECT_FALSE(tile->queueButton->activeSelf());
  Click(tile->downloadingButton.get());
  app::Popup* progress = CurrentPopup();
  ASSERT_TRUE(progress);
  ASSERT_TRUE(StepUntilReal([&] {
    return !tile->_experienceDownloader ||
           tile->_experienceDownloader->Status() == content::ExperienceDownloadStatus::Pending;
  }));
  ASSERT_TRUE(StepUntilReal([&] {
    return !tile->_experienceDownloader || tile->_experienceDownloader->DownloadingProgress().BytesLoaded > 0;
  }));
  Step(2);
  ASSERT_TRUE(tile->_experienceDownloader) << "the download ended before its progress could be seen";
  EXPECT_TRUE(progress->popupMainText->sceneObject()->activeInHierarchy());
  EXPECT_NE(progress->popupMainText->text().find("Progress\n"), std::string::npos) << progress->popupMainText->text();
  EXPECT_NE(progress->popupMainText->text().find("MB"), std::string::npos) << progress->popupMainText->text();
  Shot("home-tile-downloading.png");
  ASSERT_TRUE(StepUntilReal([&] { return !tile->_experienceDownloader; }, 30));
  web.SetMediaPieceDelay(0);
  Step(2);
  ASSERT_TRUE(progress && CurrentPopup() == progress);
  EXPECT_EQ(progress->popupMainText->text(), "Downloaded");
  EXPECT_FALSE(progress->popupNoButton->sceneObject()->activeSelf());
  Shot("home-tile-downloaded-popup.png");
  Click(progress->popupYesButton->sceneObject());
  Step(2);
  EXPECT_FALSE(app::PopUpManager::IsAPopUpActive());
  EXPECT_TRUE(tile->deleteButton->activeSelf());
  EXPECT_TRUE(tile->updateButton->activeSelf());
  EXPECT_FALSE(tile->queueButton->activeSelf());
  EXPECT_TRUE(tile->localSize->sceneObject()->parentObject()->activeSelf());

  // Play: the first world of the stored experience.
  Click(tile->playButton.get());
  auto* player = app::Config::experienceScript.get();
  ASSERT_TRUE(player);
  ASSERT_TRUE(StepUntilReal([&] { return player->IsRunning() || player->LastError.has_value(); }));
  ASSERT_FALSE(player->LastError.has_value()) << *player->LastError;
  EXPECT_EQ(player->CurrentExperienceId, "e1");
  EXPECT_EQ(player->language, "en");
  Step(5);
  EXPECT_EQ(player->CurrentWorld, "hall");
  Shot("home-launched-first-world.png");

  // The back button twice (the first press asks for the second): back to the home page, on the
  // program last shown.
  profile->controls.PressBack();
  Step(5);
  profile->controls.PressBack();
  ASSERT_TRUE(StepUntilReal([&] { return !app::MainScript::InExperience() && Page("Home Page") != nullptr; }));
  Step(5);
  home = Page("Home Page")->GetComponent<app::Home>();
  EXPECT_TRUE(home->ProgramsGOs["Safety"]->activeSelf());
  tile = Tile("e1");
  ASSERT_TRUE(tile);
  EXPECT_TRUE(tile->deleteButton->activeSelf());
  Shot("home-after-exit.png");

  // Delete, confirmed.
  Click(tile->deleteButton.get());
  app::Popup* confirm = CurrentPopup();
  ASSERT_TRUE(confirm);
  Step(2);
  Shot("home-delete-confirmation.png");
  Click(confirm->popupYesButton->sceneObject());
  Step(3);
  EXPECT_FALSE(app::PopUpManager::IsAPopUpActive());
  EXPECT_TRUE(tile->queueButton->activeSelf());
  EXPECT_FALSE(tile->deleteButton->activeSelf());
  EXPECT_FALSE(tile->localSize->sceneObject()->parentObject()->activeSelf());
  auto record = content::Queries::Shared().GetExpMetadataLang("e1");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->GetTotalLocalSize(), 0);
  Shot("home-after-delete.png");
}

}  // namespace

namespace {

// The refresh item of the home page's menu, clicked with the list failing and with the host gone;
// then offline, the warning line.
TEST_F(HomeGl, RefreshFailuresReturnToAUsableHomePage) {
  Launch(true);
  Catalogue();
  SignIn("ben@example.org", "b3n-pass");
  Click(Find(Find(Page("Group Selection Page"), "UserWorkspaces"), "Tiles")->transform().GetChild(1)->sceneObject());
  ASSERT_TRUE(StepUntilReal([&] { return Page("Home Page") != nullptr; }));
  Step(3);
  engine::SceneObject* refresh = Find(Page("Home Page"), "RefreshButton");
  ASSERT_TRUE(refresh->GetComponent<engine::Button>()->interactable());

  // A server error: the home page comes back, usable, and says what went wrong.
  web.SetFault("/Home/ListAllExperiences", {.status = 500});
  Click(refresh);
  ASSERT_TRUE(StepUntilReal([&] { return main()->IsUIEnabled() && Page("Home Page") != nullptr; }));
  Step(3);
  EXPECT_EQ(app::MainScript::State(), app::ApplicationState::Home);
  EXPECT_TRUE(Find(Page("Home Page"), "RefreshButton")->GetComponent<engine::Button>()->interactable());
  auto* canvas = main()->GUICanvas->GetComponent<app::GUICanvas>();
  ASSERT_TRUE(canvas->ErrorMessage());
  EXPECT_NE(canvas->ErrorMessage()->find("500"), std::string::npos) << *canvas->ErrorMessage();

  // The host unreachable: the connection is down, not an error; the home page comes back, usable,
  // and the last attempt's message is gone.
  web.ClearFaults();
  app::Config::UpdateSettings([](app::PlayerSettings& s) { s.set_Host("http://127.0.0.1:9"); });
  app::PlayerSettings::SetEndpoints({"http://127.0.0.1:9", "http://127.0.0.1:9", "https://shadow.invalid", "https://local.invalid"});
  Click(Find(Page("Home Page"), "RefreshButton"));
  ASSERT_TRUE(StepUntilReal([&] { return main()->IsUIEnabled() && Page("Home Page") != nullptr; }));
  Step(3);
  EXPECT_EQ(app::MainScript::State(), app::ApplicationState::Home);
  EXPECT_FALSE(canvas->ErrorMessage());
  // Offline: the refresh is not offered and the warning line tells how long the user may go on.
  main()->ConnectionStateMessageBus->ConnectionIsDown();
  Step(3);
  EXPECT_FALSE(Find(Page("Home Page"), "RefreshButton")->GetComponent<engine::Button>()->interactable());
  engine::Text* warning = Find(Page("Home Page"), "ReconnectionWarning")->GetComponent<engine::Text>();
  EXPECT_TRUE(warning->enabled());
  EXPECT_FALSE(warning->text().empty());
  Shot("home-offline-warning.png");
}

}  // namespace
