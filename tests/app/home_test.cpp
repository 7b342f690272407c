// The home page's program grids, the experience tile's controls per situation and per download
// status, and the workspace lists, on the application scene with a headless engine.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/AppFixture.h"
#include "app/MenuItems.h"
#include "app/MorvelWidgets.h"
#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "app/pages/ExperienceElement.h"
#include "app/pages/ExperienceTilesGridScript.h"
#include "app/pages/Home.h"
#include "app/pages/MyWorkspacesPageScript.h"
#include "app/pages/ReconnectionWarningMessageScript.h"
#include "common/Strings.h"
#include "content/db/Databases.h"
#include "content/db/Queries.h"
#include "content/download/DownloadQueue.h"
#include "content/download/ExperienceDownloader.h"
#include "content/download/ExperienceDownloaderHelper.h"
#include "content/storage/SPrefs.h"
#include "engine/core/Resources.h"
#include "engine/net/HttpRequestException.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "identity/Identity.h"
#include "identity/net/ConnectionStateMessageBus.h"
#include "support/FakeWebService.h"
#include "support/SceneSearch.h"

namespace {

using content::ExperienceLanguage;
using content::ExperienceMetadataLanguages;

// Builds the record in memory only; nothing reaches the local tables unless a test writes it
// there, as StoredTile does. The workspace defaults to "w1", the one the home page tests display,
// so passing "w2" makes an experience that the page has to leave out.
ExperienceMetadataLanguages Experience(const std::string& id, const std::string& title, const std::string& program,
                                       const std::string& workspace = "w1", bool draft = false) {
  ExperienceMetadataLanguages e;
  e.Metadata.ExperienceId = id;
  e.Metadata.Title = title;
  e.Metadata.ProgramName = program;
  e.Metadata.GroupName = workspace;
  e.Metadata.IsDraft = draft;
  e.Languages = {ExperienceLanguage::GetNewLanguage(id, "en", true)};
  return e;
}

// Binary mode keeps the bytes of the pictures unchanged. A file that cannot be opened gives an
// empty string, not an error here, so a wrong name shows up later, for instance when the JSON
// parser throws on the empty text.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(MORVEL_SOURCE_DIR) + "/tests/fixtures/experiences/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class HomeTest : public app_test::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    // Set before Launch, so that whatever the launch asks for already goes to the fake service.
    // The last two endpoints use the reserved .invalid domain, which never resolves.
    app::PlayerSettings::SetEndpoints({web.base(), web.base(), "https://shadow.invalid", "https://local.invalid"});
    // A fixed figure replaces the real free space, so results do not depend on the machine's disk.
    // Zero does not stop these small downloads: the "ok" case of ControlsPerDownloadStatus
    // completes with it.
    content::ExperienceDownloaderHelper::SetAvailableSpaceSource([] { return std::int64_t{0}; });
    Launch(true);
    content::Databases::InitializeAtStart();
    app::Config::UpdateSettings([&](app::PlayerSettings& s) { s.set_Host(web.base()); });
    SetOnline(true);
  }
  void TearDown() override {
    // The space source and the endpoints are set through static calls and would outlive this
    // fixture. They are undone here, while the fake service they refer to still exists, so the
    // next test does not inherit them.
    content::ExperienceDownloaderHelper::SetAvailableSpaceSource({});
    app::PlayerSettings::ResetEndpoints();
    AppFixture::TearDown();
  }
  // Goes through the message bus, as a real change of connection would, and then runs one frame so
  // that the scene has seen the new state before the caller builds or reads anything.
  void SetOnline(bool online) {
    if (online) main()->ConnectionStateMessageBus->ConnectionIsUp();
    else main()->ConnectionStateMessageBus->ConnectionIsDown();
    Step();
  }
  app::Home* NewHome() {
    engine::SceneObject* page = engine::Instantiate("Gui/Prefabs/Home", main()->GUICanvasContent());
    return page->GetComponent<app::Home>();
  }
  // No frame runs between creating the tile and returning it. Tests such as
  // TileControlsBySituation read the controls straight away, so SetExperience has to leave them
  // right by itself and not wait for an update.
  app::ExperienceElement* NewTile(const ExperienceMetadataLanguages& e) {
    engine::SceneObject* tile = engine::Instantiate("Gui/Prefabs/Home/ExperienceTile", main()->GUICanvasContent());
    auto* element = tile->GetComponent<app::ExperienceElement>();
    element->SetExperience(e);
    return element;
  }
  // Tiles are named after their experience ids, and the names come back in sibling order, so one
  // comparison checks both which tiles exist and how they are sorted.
  static std::vector<std::string> Children(engine::SceneObject* o) {
    std::vector<std::string> out;
    for (engine::Transform* t : o->transform().children()) out.push_back(t->sceneObject()->name);
    return out;
  }
  // Being a member, it exists before SetUp asks for its address and lasts until after TearDown.
  testing_support::FakeWebService web;
};

// --- Home page -------------------------------------------------------------------------------

TEST_F(HomeTest, ProgramsAreGroupedSortedAndTheUnnamedGroupIsDefault) {
  app::Home* home = NewHome();
  // "x" belongs to "w2" and must not appear. In Safety, "beta" sorts before "zeta", so the ids
  // come out as "c", "a", the reverse of the order given. The empty program name of "b" becomes
  // "Default".
  home->DisplayExperiences("w1",
                           {Experience("a", "zeta", "Safety"), Experience("b", "Alpha", ""), Experience("c", "beta", "Safety"),
                            Experience("d", "Other", "Onboarding"), Experience("x", "Elsewhere", "Safety", "w2")},
                           identity::IdentityType::User);
  home->InitDisplay();
  EXPECT_EQ(home->Programs, (std::vector<std::string>{"Default", "Onboarding", "Safety"}));
  EXPECT_EQ(home->programNumber, 3);
  EXPECT_EQ(Children(home->ProgramsGOs["Safety"].get()), (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(Children(home->ProgramsGOs["Default"].get()), (std::vector<std::string>{"b"}));
  EXPECT_TRUE(home->ProgramsGOs["Default"]->activeSelf());
  EXPECT_FALSE(home->ProgramsGOs["Safety"]->activeSelf());
  EXPECT_TRUE(home->programSelector->activeSelf());
  // Filling again with the same list adds nothing.
  home->DisplayExperiences("w1", {Experience("a", "zeta", "Safety"), Experience("c", "beta", "Safety")},
                           identity::IdentityType::User);
  EXPECT_EQ(Children(home->ProgramsGOs["Safety"].get()).size(), 2u);
  // The second list no longer holds "b" or "d", yet three programs remain: filling merges into
  // what the page already has and does not remove what is absent from the new list.
  EXPECT_EQ(home->programNumber, 3);
}

// More tiles than two rows scroll: the bar and its up and down buttons show only then, and the
// down button brings the last row into the area the page shows.
TEST_F(HomeTest, ManyTilesScrollThroughTheBarAndItsButtons) {
  struct Case {
    int tiles;
    bool scrolls;
  };
  for (const Case c : {Case{3, false}, Case{6, false}, Case{10, true}}) {
    SCOPED_TRACE(c.tiles);
    app::Home* home = NewHome();
    std::vector<ExperienceMetadataLanguages> list;
    // The empty program name puts all the tiles into the one "Default" grid, which is where the
    // last tile is looked up below.
    for (int i = 0; i < c.tiles; ++i) list.push_back(Experience("e" + std::to_string(i), "t" + std::to_string(i), ""));
    home->DisplayExperiences("w1", list, std::nullopt);
    // InitDisplay is not called here. The page runs its own frames instead, and the controls and
    // corners are read only after them, once the tiles have been laid out.
    Step(3);
    engine::SceneObject* page = home->sceneObject();
    engine::SceneObject* bar = testing_support::FindDescendant(page, "Scrollbar");
    engine::SceneObject* up = testing_support::FindDescendant(page, "ScrollUp");
    engine::SceneObject* down = testing_support::FindDescendant(page, "ScrollDown");
    ASSERT_TRUE(bar && up && down);
    EXPECT_EQ(bar->activeSelf(), c.scrolls);
    EXPECT_EQ(up->activeSelf(), c.scrolls);
    EXPECT_EQ(down->activeSelf(), c.scrolls);
    // The last tile, below the area at first when the list scrolls.
    auto* viewport = testing_support::FindDescendant(page, "Viewport")->GetComponent<engine::RectTransform>();
    auto* last = home->ProgramsGOs["Default"]->transform().GetChild(c.tiles - 1)->sceneObject()->GetComponent<engine::RectTransform>();
    // Compares heights only: corner 0 gives the lower edge and corner 1 the upper. Half a unit of
    // slack absorbs rounding, so with a viewport from 0 to 400 a tile whose lower edge is at -0.3
    // still counts as inside, and one at -1 does not.
    auto inside = [&] {
      engine::Vector3 v[4], t[4];
      viewport->GetWorldCorners(v);
      last->GetWorldCorners(t);
      return t[0].y >= v[0].y - 0.5f && t[1].y <= v[1].y + 0.5f;
    };
    EXPECT_EQ(inside(), !c.scrolls);
    if (c.scrolls) {
      // Stops as soon as the last tile is in view. The limit of four presses makes a button that
      // does nothing fail the check below instead of looping for ever.
      for (int i = 0; i < 4 && !inside(); ++i) {
        down->GetComponent<engine::Button>()->onClick.Invoke();
        Step();
      }
      EXPECT_TRUE(inside());
      // Up goes back to the first row.
      for (int i = 0; i < 4; ++i) {
        // Pressed four times however few presses went down, so the extra ones also check that the
        // bar stops at 1, its top, and does not run past it.
        up->GetComponent<engine::Button>()->onClick.Invoke();
        Step();
      }
      EXPECT_FLOAT_EQ(bar->GetComponent<engine::Scrollbar>()->value(), 1.0f);
    }
    engine::Destroy(page);
    Step();
  }
}

TEST_F(HomeTest, SteppingWrapsAndRemembersTheProgram) {
  app::Home* home = NewHome();
  home->DisplayExperiences("w1", {Experience("a", "a", "A"), Experience("b", "b", "B"), Experience("c", "c", "C")},
                           std::nullopt);
  // Has to be stored before InitDisplay, which picks the starting program from it. "C" is at index
  // 2 of "A", "B", "C".
  identity::SPrefs::SetString("SelectedProgram", "C");
  home->InitDisplay();
  EXPECT_EQ(home->CurrentProgram, 2);
  EXPECT_EQ(home->ProgramName->text(), "C");
  // From index 2 of three programs, the next step wraps to 0, and the step back from 0 wraps to 2
  // again. Each step also stores the new name, which is how the choice is remembered.
  home->NextProgram();
  EXPECT_EQ(home->CurrentProgram, 0);
  EXPECT_EQ(identity::SPrefs::GetString("SelectedProgram"), "A");
  EXPECT_TRUE(home->ProgramsGOs["A"]->activeSelf());
  EXPECT_FALSE(home->ProgramsGOs["C"]->activeSelf());
  home->PrevProgram();
  EXPECT_EQ(home->ProgramName->text(), "C");
  EXPECT_EQ(identity::SPrefs::GetString("SelectedProgram"), "C");
  // A stored name the page does not have selects the first program.
  identity::SPrefs::SetString("SelectedProgram", "Gone");
  app::Home* other = NewHome();
  other->DisplayExperiences("w1", {Experience("a", "a", "A"), Experience("b", "b", "B")}, std::nullopt);
  other->InitDisplay();
  EXPECT_EQ(other->CurrentProgram, 0);
}

TEST_F(HomeTest, OneProgramHidesTheArrowsAndNoneShowsTheOnlineOrOfflineMessage) {
  app::Home* one = NewHome();
  one->DisplayExperiences("w1", {Experience("a", "a", "A")}, std::nullopt);
  one->InitDisplay();
  EXPECT_FALSE(one->programSelector->activeSelf());
  EXPECT_FALSE(one->Message->activeSelf());
  // Called directly, since the arrows are hidden. With a single program the step must wrap onto
  // itself and leave the index at 0.
  one->NextProgram();
  EXPECT_EQ(one->CurrentProgram, 0);

  struct Case {
    bool online;
    std::string text;
  };
  for (const Case& c : {Case{true, app::Strings::NoExperienceErrorMessage},
                        Case{false, app::Strings::NoOfflineExperienceErrorMessage}}) {
    SetOnline(c.online);
    app::Home* none = NewHome();
    none->DisplayExperiences("w1", {}, std::nullopt);
    none->InitDisplay();
    // Stepping must also cope with no programs at all, where there is no index to wrap to and a
    // remainder by the count would divide by zero. The message has to stay in place afterwards.
    none->NextProgram();
    EXPECT_TRUE(none->Message->activeSelf());
    EXPECT_EQ(none->Message->GetComponentInChildren<engine::Text>(true)->text(), c.text);
    EXPECT_FALSE(none->programSelector->activeSelf());
  }
}

TEST_F(HomeTest, DraftsShowOnlyWithTheReadDraftRight) {
  // The test keeps its own pointer to the user it hands to the scene, so the rights granted
  // further down reach the page through the same object. Until then the user has none, and only
  // the draft is held back: "a" is still listed.
  auto user = std::make_shared<identity::UserIdentity>();
  main()->CurrentUser = user;
  const std::vector<ExperienceMetadataLanguages> list = {Experience("a", "a", "A"), Experience("d", "d", "A", "w1", true)};
  app::Home* without = NewHome();
  without->DisplayExperiences("w1", list, identity::IdentityType::User);
  EXPECT_EQ(Children(without->ProgramsGOs["A"].get()), (std::vector<std::string>{"a"}));
  user->GroupRights = std::map<std::string, std::vector<identity::WorkspaceRights>>{{"w1", {identity::WorkspaceRights::ReadDraft}}};
  app::Home* with = NewHome();
  with->DisplayExperiences("w1", list, identity::IdentityType::User);
  ASSERT_EQ(Children(with->ProgramsGOs["A"].get()), (std::vector<std::string>{"a", "d"}));
  auto* draftTile = with->ProgramsGOs["A"]->transform().GetChild(1)->sceneObject()->GetComponent<app::ExperienceElement>();
  EXPECT_TRUE(draftTile->isDraft->activeSelf());
}

// Needs no scene, as TileSizeFor is called without a page. At width 800, a height of 900 gives 250
// by 125 and a height of 600 gives 360 by 180. At width 1200 the large tile is kept even at height
// 1300, but with vr set the small one is used at 1200 by 600.
TEST(HomeTileSize, ByAreaAndDevice) {
  struct Case {
    engine::Vector2 area;
    bool vr;
    engine::Vector2 expected;
  };
  for (const Case& c : {Case{{800, 900}, false, {250, 125}}, Case{{800, 600}, false, {360, 180}},
                        Case{{1200, 1300}, false, {360, 180}}, Case{{1200, 600}, true, {250, 125}}}) {
    EXPECT_EQ(app::Home::TileSizeFor(c.area, c.vr), c.expected) << c.area.x << "x" << c.area.y;
  }
}

// --- Tile ------------------------------------------------------------------------------------

struct Controls {
  // Read and the tables of expected values fill these by position, so a change of order here must
  // be made in all of them.
  bool del, update, queue, downloading, error;
  bool operator==(const Controls&) const = default;
};
// Lets a failed comparison print each control by name instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& o, const Controls& c) {
  return o << "delete " << c.del << " update " << c.update << " queue " << c.queue << " downloading "
           << c.downloading << " error " << c.error;
}
// Reads each button's own active flag, not whether it can be seen in the hierarchy, so a hidden
// parent does not change the result.
Controls Read(app::ExperienceElement* t) {
  return {t->deleteButton->activeSelf(), t->updateButton->activeSelf(), t->queueButton->activeSelf(),
          t->downloadingButton->activeSelf(), t->errorButton->activeSelf()};
}

TEST_F(HomeTest, TileControlsBySituation) {
  struct Case {
    const char* name;
    bool online;
    bool stored;
    Controls expected;
  };
  const Case cases[] = {
      {"stored, online", true, true, {true, true, false, false, false}},
      {"not stored, online", true, false, {false, false, true, false, false}},
      {"stored, offline", false, true, {false, false, false, false, false}},
      {"not stored, offline", false, false, {false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    SetOnline(c.online);
    auto e = Experience("t", "t", "A");
    // Whether the language is stored is part of the record, so it is set before the tile is made.
    // Online it decides between delete with update and queue; offline none of the five controls
    // shows, even for a stored experience.
    e.Languages[0].IsLocal = c.stored;
    EXPECT_EQ(Read(NewTile(e)), c.expected) << c.name;
  }
}

TEST_F(HomeTest, LanguagesFollowTheLastLaunchedOneAndWrap) {
  auto e = Experience("t", "t", "A");
  e.Languages = {ExperienceLanguage::GetNewLanguage("t", "en", true), ExperienceLanguage::GetNewLanguage("t", "fr", false),
                 ExperienceLanguage::GetNewLanguage("t", "de", false)};
  // The tile starts on "fr" at index 1 because of this mark, not on the first language. Stepping
  // then goes to "de" at index 2, wraps to "en" at 0, and back from there to "de".
  e.Languages[1].IsLastLaunched = true;
  e.Languages[2].IsLocal = true;
  app::ExperienceElement* tile = NewTile(e);
  EXPECT_EQ(tile->GetLang(), "fr");
  EXPECT_EQ(tile->selectedLang->text(), "fr");
  // Arrows only where there is another language to step to.
  EXPECT_TRUE(tile->prevLangButton->activeSelf());
  EXPECT_TRUE(tile->nextLangButton->activeSelf());
  tile->NextLang();
  EXPECT_EQ(tile->GetLang(), "de");
  // Only "de" is stored, so the delete button shows that the controls follow the selected language
  // and not the experience as a whole.
  EXPECT_TRUE(tile->deleteButton->activeSelf());
  tile->NextLang();
  EXPECT_EQ(tile->GetLang(), "en");
  tile->PrevLang();
  EXPECT_EQ(tile->GetLang(), "de");
  // Offline only the stored language is offered.
  SetOnline(false);
  app::ExperienceElement* offline = NewTile(e);
  ASSERT_EQ(offline->displayedLanguages.size(), 1u);
  EXPECT_EQ(offline->GetLang(), "de");
  EXPECT_FALSE(offline->prevLangButton->activeSelf());
  EXPECT_FALSE(offline->nextLangButton->activeSelf());
  EXPECT_EQ(offline->selectedLang->text(), "de");
  // No language code: no selector, launched with the empty language.
  auto bare = Experience("b", "b", "A");
  bare.Languages = {ExperienceLanguage::GetNewLanguage("b", "", true)};
  app::ExperienceElement* none = NewTile(bare);
  Step();
  EXPECT_FALSE(none->LangSelector);
  // The two getters differ only for an experience without a language code: this one reports that
  // there is none, while GetLang turns it into the empty string used for launching.
  EXPECT_EQ(none->GetLangOrNull(), std::nullopt);
  EXPECT_EQ(none->GetLang(), "");
}

// Tiles following a download in each status, against the fake service.
class TileDownloadTest : public HomeTest {
 protected:
  // Rewrites the id and workspace in one shared document, so a single fixture can stand for
  // several experiences. An id that was never passed here, such as "missing", is unknown to the
  // service, and its download ends in an error.
  void Serve(const std::string& id) {
    nlohmann::json doc = nlohmann::json::parse(Fixture("stored-pic360.json"));
    doc["experience"]["id"] = id;
    doc["experience"]["GroupName"] = "w1";
    web.AddExperienceDocument(id, "en", doc.dump());
    web.AddMedia(id, "Pic360", "sky360", Fixture("sky360.png"));
    web.AddGradient("#000000", "#ffffff", Fixture("sky360.png"));
  }
  // Writes the catalogue row first and builds the tile from what the tables give back, so that the
  // tile and its download work on a row that exists. AMissingCatalogueRowShowsAnErrorTile uses
  // NewTile to leave that row out.
  app::ExperienceElement* StoredTile(const std::string& id) {
    content::Queries::Shared().UpdateLocalTables(Experience(id, id, "A"));
    app::ExperienceElement* tile = NewTile(*content::Queries::Shared().GetExpMetadataLang(id));
    Step();
    return tile;
  }
};

TEST_F(TileDownloadTest, ControlsPerDownloadStatus) {
  Serve("ok");
  struct Case {
    const char* id;
    // How the tile's download goes.
    enum { Held, Run, Cancel } how;
    content::ExperienceDownloadStatus status;
    Controls expected;
  };
  const Case cases[] = {
      {"held", Case::Held, content::ExperienceDownloadStatus::Queued, {false, false, false, true, false}},
      {"ok", Case::Run, content::ExperienceDownloadStatus::Completed, {true, true, false, false, false}},
      {"missing", Case::Run, content::ExperienceDownloadStatus::Error, {false, false, false, false, true}},
      {"stopped", Case::Cancel, content::ExperienceDownloadStatus::Canceled, {false, false, true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    app::ExperienceElement* tile = StoredTile(c.id);
    auto downloader = std::make_shared<content::ExperienceDownloader>(
        content::ExperienceMetadataDownloadStrategy::ForceUpdate, content::ExperienceMediaDownloadStrategy::UsedMedia,
        c.id, "en", nullptr);
    // Attached before the download starts, so the tile follows it from its first status. The tile
    // drops its pointer when the download ends; the local one keeps the object alive for the
    // status check below.
    tile->_experienceDownloader = downloader;
    // Declared outside the conditions so that the task is held until the end of the case, while
    // the frames below let it run.
    engine::Task<void> run;
    if (c.how == Case::Run) run = downloader->DownloadExperienceAsync();
    if (c.how == Case::Cancel) tile->CancelDownload();
    if (c.how == Case::Held) {
      // A download that is never started does not end, so waiting for the tile to drop it would
      // time out. A few frames are enough to show the queued controls.
      Step(3);
    } else {
      ASSERT_TRUE(StepUntilReal([&] { return !tile->_experienceDownloader; }));
      Step();
    }
    EXPECT_EQ(downloader->Status(), c.status);
    EXPECT_EQ(Read(tile), c.expected);
  }
}

TEST_F(TileDownloadTest, CancelFromATileWhoseGridWasHiddenStopsTheDownload) {
  Serve("slow");
  // Puts a sky of 2,000,000 bytes in place of the small picture, and the delay between pieces
  // stretches it further, so the transfer is still going when the test cancels.
  web.AddMedia("slow", "Pic360", "sky360", testing_support::FakeWebService::MakeContent(2000000));
  web.SetMediaPieceDelay(20);
  auto* queue = engine::SceneObject::Create("DownloadQueue")->AddComponent<content::DownloadQueue>();
  app::Config::downloadQueue = queue;
  app::ExperienceElement* tile = StoredTile("slow");
  auto downloader = queue->Enqueue("slow", "en", nullptr);
  tile->_experienceDownloader = downloader;
  // Waits until the service has received a request for media. Cancelling earlier would only test a
  // download that had not begun to transfer anything.
  ASSERT_TRUE(StepUntilReal([&] { return !web.RequestsTo("/api/DownloadResource/GetResourceFromAzure").empty(); }));
  // The program arrows hide the grid that holds the tile, then the user cancels.
  tile->sceneObject()->SetActive(false);
  tile->CancelDownload();
  // Checked without running a frame: the hidden tile cannot be relied on for updates, so the
  // cancel itself must set the status.
  EXPECT_EQ(downloader->Status(), content::ExperienceDownloadStatus::Canceled);
  // Two owners may remain, the local pointer and the tile's own. A higher count would mean that
  // the queue or a running task still holds the download.
  ASSERT_TRUE(StepUntilReal([&] { return web.MaxConcurrentMedia() > 0 && queue->Count() == 0 && downloader.use_count() <= 2; }));
  // Its transfers were stopped, not left to run beside the next download.
  ASSERT_TRUE(StepUntilReal([&] {
    // The list of files is shared with the transfers, hence the lock. It is taken anew on each
    // poll and released in between, so the transfers can get it and finish.
    std::lock_guard lock(downloader->Helper().filesMutex());
    for (const auto& [id, f] : downloader->Helper().FilesToDownload.Items())
      if (!f->IsFinished) return false;
    return true;
  }));
  // The large sky was still coming when the user cancelled.
  auto sky = downloader->Helper().FilesToDownload.Find("sky360");
  ASSERT_TRUE(sky);
  std::lock_guard lock(downloader->Helper().filesMutex());
  // The two fields together tell the outcomes apart: a sky that arrived whole would not be marked
  // as failed, and one that broke on an error would carry a Failure. Failed without a Failure is a
  // cancelled transfer.
  EXPECT_TRUE(sky->Failed && !sky->Failure) << "it ran to its end instead of being cancelled";
  app::Config::downloadQueue = engine::Handle<content::DownloadQueue>();
}

TEST_F(TileDownloadTest, AFailedDownloadsPopUpFallsBackToTheGenericMessageAndRetryShowsProgress) {
  app::ExperienceElement* tile = StoredTile("missing");
  // The empty message is what triggers the fallback to the generic text. The detail is kept and
  // goes to the secondary line.
  tile->_downloadError = identity::Error("", "detail");
  tile->ShowErrorPopUp();
  app::Popup* error = app::PopUpManager::currentPopUp()->GetComponent<app::Popup>();
  EXPECT_EQ(error->popupMainText->text(), std::string(app::Strings::DownloadErrorMessage));
  EXPECT_EQ(error->popupSecondaryText->text(), "detail");
  Step();
  // Retry: the error pop-up closes itself, the progress pop-up opened by the retry stays.
  auto retry = error->Yes();
  Step(2);
  ASSERT_TRUE(app::PopUpManager::IsAPopUpActive());
  app::Popup* progress = app::PopUpManager::currentPopUp()->GetComponent<app::Popup>();
  EXPECT_NE(progress, error);
  EXPECT_EQ(tile->_progressPopUp.get(), progress);
  // Searching backwards from position 0 can only match at the start, so this checks that the text
  // begins with the progress heading, whatever figures follow it.
  EXPECT_EQ(progress->popupMainText->text().rfind(std::string(app::Strings::Progress) + "\n", 0), 0u);
  EXPECT_TRUE(progress->popupMainText->sceneObject()->activeSelf());
  ASSERT_TRUE(tile->_experienceDownloader);
  // The service still does not know "missing", so the retry fails as well and the tile has to
  // return to its error button.
  ASSERT_TRUE(StepUntilReal([&] { return !tile->_experienceDownloader; }));
  EXPECT_TRUE(tile->errorButton->activeSelf());
}

TEST_F(TileDownloadTest, AMissingCatalogueRowShowsAnErrorTile) {
  Serve("ghost");
  // The service has the document, but no row was written to the local tables, so the missing row
  // is the only thing that can go wrong.
  app::ExperienceElement* tile = NewTile(Experience("ghost", "Ghost", "A"));
  Step();
  auto downloader = std::make_shared<content::ExperienceDownloader>(
      content::ExperienceMetadataDownloadStrategy::ForceUpdate, content::ExperienceMediaDownloadStrategy::UsedMedia,
      "ghost", "en", nullptr);
  tile->_experienceDownloader = downloader;
  auto run = downloader->DownloadExperienceAsync();
  ASSERT_TRUE(StepUntilReal([&] { return !tile->_experienceDownloader; }));
  EXPECT_TRUE(tile->errorButton->activeSelf());
  EXPECT_FALSE(tile->playButton->activeSelf());
  EXPECT_FALSE(tile->queueButton->activeSelf());
  ASSERT_TRUE(tile->_downloadError);
  EXPECT_EQ(tile->_downloadError->Message, std::string(app::Strings::UnreachableExperience));
}

TEST_F(TileDownloadTest, AThumbnailIdThatIsNoFileNameFetchesNothing) {
  // Used as a file name, this id would lead out of the thumbnail folder. The thumbnail path is an
  // ordinary one, so the id alone is the reason why no path is set and no transfer is running
  // right after the call.
  auto e = Experience("../escape", "x", "A");
  e.Metadata.ThumbnailPath = "/thumbs/x.png";
  app::ExperienceElement* tile = NewTile(e);
  content::DownloadManager manager(1, 5, engine::CancellationToken::None(), false);
  tile->DownloadSetThumbnail(manager);
  EXPECT_TRUE(tile->localThumbnailPath.empty());
  EXPECT_FALSE(tile->thumbnailReady());
  EXPECT_EQ(manager.Running(), 0);
}

// --- Workspaces ------------------------------------------------------------------------------

TEST_F(HomeTest, WorkspacesAreOrderedByNameAndReplacedOnEachFill) {
  engine::SceneObject* page = engine::Instantiate("Gui/Prefabs/MyWorkspaces", main()->GUICanvasContent());
  auto* script = page->GetComponent<app::MyWorkspacesPageScript>();
  const app::MyWorkspacesPageScript::WorkspaceMap map = {{"w1", "Beta"}, {"w2", "alpha"}, {"w3", "Gamma"}};
  script->DisplayUserWorkspace(map);
  // The second fill must replace the first, giving three tiles and not six. The expected order
  // ignores case: by plain character codes "alpha" would come after "Gamma".
  script->DisplayUserWorkspace(map);
  auto* list = script->UserWorkspaceList.get();
  std::vector<std::string> names;
  for (engine::Transform* t : list->WorkspaceTileList->transform().children())
    names.push_back(t->sceneObject()->GetComponent<app::WorkspaceTileScript>()->WorkspaceName->text());
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Beta", "Gamma"}));
  EXPECT_TRUE(list->sceneObject()->activeSelf());
  script->DisplayUserWorkspace(std::nullopt);
  EXPECT_FALSE(list->sceneObject()->activeSelf());
}

TEST_F(HomeTest, TheDeviceListShowsOnlineOrWithOfflineAccessAndSelectsAsTheDevice) {
  engine::SceneObject* page = engine::Instantiate("Gui/Prefabs/MyWorkspaces", main()->GUICanvasContent());
  auto* script = page->GetComponent<app::MyWorkspacesPageScript>();
  SetOnline(false);
  script->DisplayDeviceWorkspace(app::MyWorkspacesPageScript::WorkspaceMap{{"d1", "Lab"}});
  EXPECT_FALSE(script->DeviceWorkspaceList->sceneObject()->activeSelf());
  SetOnline(true);
  script->DisplayDeviceWorkspace(app::MyWorkspacesPageScript::WorkspaceMap{{"d1", "Lab"}});
  ASSERT_TRUE(script->DeviceWorkspaceList->sceneObject()->activeSelf());
  engine::SceneObject* tile = script->DeviceWorkspaceList->WorkspaceTileList->transform().GetChild(0)->sceneObject();
  // The click is what stores the selection. Besides the workspace id it has to record the access
  // token as identity type, which sets a choice from the device list apart from one made as a
  // user.
  tile->GetComponent<engine::Button>()->onClick.Invoke();
  auto selected = identity::SPrefs::GetSelectedWorkspace();
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->WorkspaceId, "d1");
  EXPECT_EQ(selected->IdentityType, identity::IdentityType::AccessToken);
}

TEST_F(HomeTest, TheSamplesButtonShowsOnlyWithoutASignedInUser) {
  engine::SceneObject* page = engine::Instantiate("Gui/Prefabs/MyWorkspaces", main()->GUICanvasContent());
  engine::SceneObject* samples = page->GetComponent<app::SamplesButtonScript>()->Button.get();
  Step();
  EXPECT_TRUE(samples->activeSelf());
  main()->CurrentUser = std::make_shared<identity::UserIdentity>();
  // Assigning the user notifies nobody, so a frame has to pass before each check for the button to
  // take up the change.
  Step();
  EXPECT_FALSE(samples->activeSelf());
  main()->CurrentUser.reset();
  Step();
  EXPECT_TRUE(samples->activeSelf());
}

}  // namespace

namespace {

// Transport codes 7 and 6 count as unreachable and 28 does not. A status of 500 means that the
// host did answer, and an exception with neither value gives no ground to call it unreachable.
TEST(RefreshMenuItem, OnlyConnectFailuresCountAsHostUnreachable) {
  struct Case {
    std::optional<int> transport;
    std::optional<int> status;
    bool unreachable;
  };
  for (const Case& c : {Case{7, std::nullopt, true}, Case{6, std::nullopt, true}, Case{28, std::nullopt, false},
                        Case{std::nullopt, 500, false}, Case{std::nullopt, std::nullopt, false}}) {
    engine::HttpRequestException e("failed", c.status);
    e.TransportCode = c.transport;
    EXPECT_EQ(app::RefreshMenuItemScript::IsHostUnreachable(std::make_exception_ptr(e)), c.unreachable)
        << c.transport.value_or(-1) << " " << c.status.value_or(-1);
  }
  // Another type of exception must give false and not escape from the check.
  EXPECT_FALSE(app::RefreshMenuItemScript::IsHostUnreachable(std::make_exception_ptr(std::runtime_error("x"))));
}

TEST_F(HomeTest, OfflineDaysLeftText) {
  using W = app::ReconnectionWarningMessageScript;
  struct Case {
    double device, user;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {2.3, 5, app::Strings::PluralReconnectInfo({"3"})},
      {W::Unlimited, 0.2, std::string(app::Strings::SingularReconnectInfo)},
      {W::Unlimited, W::Unlimited, std::nullopt},
      {-1, 4, std::string(app::Strings::ExpiredReconnectInfo)},
      {3, 0, std::string(app::Strings::ExpiredReconnectInfo)},
  };
  // The smaller allowance decides, rounded up to whole days: 2.3 against 5 gives "3", and 0.2
  // gives the singular text. Zero or less on either side means expired, even if the other side has
  // days left, and two unlimited values give no text.
  for (const Case& c : cases) EXPECT_EQ(W::OfflineText(c.device, c.user), c.text) << c.device << " " << c.user;
}

TEST_F(HomeTest, MenuItemsFollowTheUserAndTheVersion) {
  engine::SceneObject* page = engine::Instantiate("Gui/Prefabs/Home", main()->GUICanvasContent());
  Step();
  auto* version = page->GetComponentInChildren<app::VersionText>();
  ASSERT_TRUE(version);
  EXPECT_EQ(version->GetComponent<engine::Text>()->text(), "v" + app::Config::version + " ");
  EXPECT_EQ(app::MainScript::AppVersion, app::Config::version);
  auto* user = page->GetComponentInChildren<app::UserOptionScript>();
  EXPECT_EQ(user->_optionText->text(), std::string(app::Strings::Anonymous));
  auto ann = std::make_shared<identity::UserIdentity>();
  ann->DisplayName = "Ann";
  main()->CurrentUser = ann;
  Step();
  EXPECT_EQ(user->_optionText->text(), "Ann");
  // Only a missing user is shown as Anonymous; one with an empty name shows an empty text. The
  // name is changed in place, so the item has to read it again on the next frame.
  ann->DisplayName = "";
  Step();
  EXPECT_EQ(user->_optionText->text(), "");
  // Unregistered: the registration item is offered and leads to the registration page.
  auto* registration = page->GetComponentInChildren<app::RegisterDeviceMenuItem>();
  ASSERT_TRUE(registration->_buttonScript);
  EXPECT_TRUE(registration->_buttonScript->_buttonInternalReferences.Button->interactable());
  EXPECT_EQ(registration->_buttonScript->_buttonInternalReferences.ButtonText->text(),
            std::string(app::Strings::RegisterDevice));
  registration->OnClick();
  EXPECT_EQ(app::MainScript::State(), app::ApplicationState::DeviceRegister);
}

}  // namespace

