// The pages' controls: labels that follow the locale, the landing page's buttons, the loading
// line and the background opacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include <fstream>

#include "app/AppFixture.h"
#include "app/BackgroundOpacityScript.h"
#include "app/pages/Loading.h"
#include "content/migration/V3Update.h"
#include "engine/localization/Localization.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace {

using app::ApplicationState;
using app::MainScript;
namespace fs = std::filesystem;

// Runs the application's pages in the fixture's frame loop and reads back label texts, the page on
// show, the application state and the background colour. A test changes one input, such as the
// locale, a migration flag or the state, and steps frames where a script has to notice it. The
// locale and the migration flag are static and outlive a test, so both are put back after each
// one. Buttons are found by object name and pressed directly, without a pointer.
class PagesTest : public app_test::AppFixture {
 protected:
  // Runs even after a failed ASSERT, so a test that stops halfway does not hand its locale or
  // migration flag to the next one.
  void TearDown() override {
    engine::Localization::Reset();
    content::V3Update::IsMigrating = false;
    AppFixture::TearDown();
  }
  // Gives the first button of that name, inactive ones included, or null when there is none;
  // callers must check it where a missing button should fail cleanly.
  engine::Button* ButtonOf(engine::SceneObject* page, const std::string& name) {
    for (auto* b : page->GetComponentsInChildren<engine::Button>(true))
      if (b->sceneObject()->name == name) return b;
    return nullptr;
  }
  std::string LabelOf(engine::Button* b) { return b->sceneObject()->GetComponentInChildren<engine::Text>(true)->text(); }
};

TEST_F(PagesTest, LabelsFollowTheSelectedLocale) {
  const auto folder = tmp / "localization";
  fs::create_directories(folder);
  // Each temporary stream closes at the end of its statement, so both tables are complete on disk
  // before Initialize is given the folder.
  std::ofstream(folder / "en.json") << R"({"Main UI": {"Login": "Sign in", "Samples": "Samples", "Back": "Back"}})";
  std::ofstream(folder / "fr.json") << R"({"Main UI": {"Login": "Se connecter", "Samples": "Exemples"}})";
  engine::Localization::Initialize(folder);
  Launch();
  engine::SceneObject* landing = Page("Landing Page");
  ASSERT_NE(landing, nullptr);
  engine::Button* login = ButtonOf(landing, "LoginButton");
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(LabelOf(login), "Sign in");
  // No Step follows, so the labels must change without waiting for a frame.
  engine::Localization::SetSelectedLocale("fr");
  EXPECT_EQ(LabelOf(login), "Se connecter");
  EXPECT_EQ(LabelOf(ButtonOf(landing, "SamplesButton")), "Exemples");
}

// No page keeps an English text in French: a text the same in both languages is a word both
// share (or a name), never a sentence left untranslated.
TEST_F(PagesTest, EveryPageTextIsTranslated) {
  Launch();
  const char* pages[] = {"Gui/Prefabs/Loading", "Gui/Prefabs/LoadError", "Gui/Prefabs/PermissionError",
                         "Gui/Prefabs/Landing", "Gui/Prefabs/Login", "Gui/Prefabs/Code", "Gui/Prefabs/Settings",
                         "Gui/Prefabs/MyWorkspaces", "Gui/Prefabs/Home", "Gui/Prefabs/DeviceRegister",
                         "Gui/Prefabs/Home/ExperienceTile", "Gui/Prefabs/Popups/Popup"};
  // Words both languages write alike, and what is no language.
  const std::set<std::string> shared = {"morvel", "OK", "Menu", "E-mail", "Organisation", "Proxy", "Internet",
                                        "name@example.org", "http://host:port"};
  // Builds the page afresh under the locale set by the caller and lists its texts in hierarchy
  // order, so index i means the same text in both languages. The last Step lets the destruction
  // finish before the next page is made.
  auto texts = [&](const char* path) {
    engine::SceneObject* page = engine::Instantiate(path, main()->GUICanvasContent());
    Step(2);
    std::vector<std::string> out;
    // The learner registration form on the loading page included.
    for (auto* t : page->GetComponentsInChildren<engine::Text>(true)) out.push_back(t->text());
    engine::Destroy(page);
    Step();
    return out;
  };
  for (const char* path : pages) {
    SCOPED_TRACE(path);
    engine::Localization::SetSelectedLocale("en");
    const std::vector<std::string> english = texts(path);
    engine::Localization::SetSelectedLocale("fr");
    const std::vector<std::string> french = texts(path);
    // Stops here on a mismatch, since the loop below indexes both lists with one counter.
    ASSERT_EQ(english.size(), french.size());
    for (size_t i = 0; i < english.size(); ++i) {
      const std::string& e = english[i];
      // The unsigned char parameter matters: accented letters are UTF-8 bytes that can be negative
      // as plain char, which isalpha does not accept.
      const auto letters = std::count_if(e.begin(), e.end(), [](unsigned char c) { return std::isalpha(c); });
      // Numbers, signs and very short words are skipped: "2/2" has no letters and "OK" only two.
      if (letters < 3 || shared.count(e)) continue;
      EXPECT_NE(e, french[i]) << "left in English";
    }
  }
}

TEST_F(PagesTest, LandingButtonsLeadToTheirPages) {
  Launch();
  // Login and Code share one state, so the state alone cannot tell them apart; the page is checked
  // as well.
  struct Case {
    const char* button;
    const char* page;
    ApplicationState state;
  } cases[] = {
      {"LoginButton", "Login Page", ApplicationState::Login},
      {"CodeButton", "Code Page", ApplicationState::Login},
      {"SamplesButton", "Home Page", ApplicationState::Samples},
      {"RegisterDeviceButton", "DeviceRegistration", ApplicationState::DeviceRegister},
      {"SettingsButton", "Settings Page", ApplicationState::Settings},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // Each case starts from the landing page again, since the previous press left another page
    // open.
    main()->ShowMainState(std::nullopt);
    Step();
    engine::SceneObject* landing = Page("Landing Page");
    ASSERT_NE(landing, nullptr);
    ButtonOf(landing, c.button)->Press();
    Step(2);
    EXPECT_NE(Page(c.page), nullptr);
    EXPECT_EQ(MainScript::State(), c.state);
  }
}

TEST_F(PagesTest, LoadingLineSaysWhatTheStartIsDoing) {
  // Must be set before Build, so that the launch finds it and waits with the loading page up.
  services->holdMigration.emplace();
  Build();
  Step(2);
  auto* loading = Page("Loading Page")->GetComponent<app::Loading>();
  ASSERT_NE(loading, nullptr);
  // Later checks compare against this text, so they do not depend on its wording or language.
  const std::string plain = loading->LoadingTextObject->text();
  content::V3Update::IsMigrating = true;
  content::DecompressAssetsFiles::IsDecompressing = true;
  Step();
  // Migration wins over extraction; the extraction view stays hidden meanwhile.
  EXPECT_NE(loading->LoadingTextObject->text(), plain);
  EXPECT_FALSE(loading->ExtractionFilesObject->activeSelf());
  // IsDecompressing is still true, so clearing this flag alone lets the extraction view appear on
  // the next frame.
  content::V3Update::IsMigrating = false;
  content::DecompressAssetsFiles::NumberOfZips = 2;
  content::DecompressAssetsFiles::CurrentZip = 2;
  Step();
  EXPECT_TRUE(loading->ExtractionFilesObject->activeSelf());
  EXPECT_EQ(loading->ExtractionFilesObject->GetComponentInChildren<engine::Text>(true)->text(), "2/2");
  content::DecompressAssetsFiles::Reset();
  Step();
  EXPECT_EQ(loading->LoadingTextObject->text(), plain);
  // Lets the held launch go on, so the test does not end with it still waiting.
  services->holdMigration->TrySetResult();
}

TEST_F(PagesTest, BackgroundOpacityChangesOnlyWithTheState) {
  Launch();
  auto* background = engine->scene().FindObjectOfType<app::BackgroundOpacityScript>()->_backgroundImage.get();
  ASSERT_NE(background, nullptr);
  EXPECT_FLOAT_EQ(background->color().a, 0.5f);
  // Sets the state without opening a page, so the opacity can only be following the state.
  MainScript::set_State(ApplicationState::Settings);
  Step();
  EXPECT_FLOAT_EQ(background->color().a, 0.78125f);
  // A colour set by other code stays until the next change of state.
  background->set_color(engine::Color(1, 0, 0, 0.2f));
  // Three frames in an unchanged state: a script that wrote its opacity every frame would have put
  // 0.78125 back.
  Step(3);
  EXPECT_FLOAT_EQ(background->color().a, 0.2f);
  MainScript::set_State(ApplicationState::Login);
  Step();
  EXPECT_FLOAT_EQ(background->color().a, 0.5f);
  // Red is still 1 from the colour set above: the change of state replaces the alpha, 0.2 to 0.5,
  // and keeps the other channels.
  EXPECT_FLOAT_EQ(background->color().r, 1.0f);
}

}  // namespace
