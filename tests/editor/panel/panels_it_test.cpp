// The editor's window on a headless editor: placement, pop-ups and their counter, the tag panel
// and its options, the media tabs, the scene list and its cards, adding scenes and tags.
#include <gtest/gtest.h>

#include "editor/EditorFixture.h"
#include "editor/panel/AddSceneActions.h"
#include "editor/panel/AddTagTabScript.h"
#include "editor/panel/MediaCard.h"
#include "editor/panel/PanelsScript.h"
#include "editor/panel/SceneMediasTabScript.h"
#include "editor/panel/ScenesListTabScript.h"
#include "editor/panel/ScenesPanel.h"
#include "editor/panel/TabPanelScript.h"
#include "editor/panel/TagMediasTabScript.h"
#include "editor/panel/TagOptionsTabScript.h"
#include "editor/panel/TagParametersPanel.h"
#include "editor/panel/ThumbnailManager.h"
#include "engine/core/SceneObject.h"
#include "engine/video/VideoPlayer.h"
#include "engine/video/fake/FakeVideoBackend.h"
#include "engine/ui/Button.h"
#include "engine/ui/CardList.h"
#include "engine/ui/Image.h"
#include "engine/ui/TabItem.h"
#include "engine/ui/Text.h"
#include "common/Strings.h"
#include "model/PatchRequest.h"

namespace {

using namespace editor;

// Drives the editor window through selections, tab switches and card presses, then checks what the
// user would see and what the editor records. A test starts with OpenWindow, which launches the
// editor on a fixture document and attaches a fresh window to it. SelectTag or a button press then
// changes the shared state, and stepping lets the panels and card lists catch up. Recorded edits
// are read from the experience's pending changes, mostly through LastReplace. View pointers go
// stale when a tag is redrawn, so the tests look views up again by id.
class PanelsTest : public editor_test::EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    SignInEditor();
    PanelsScript::RegisterTemplates();
  }
  void TearDown() override {
    // The window is null in a test that never calls OpenWindow. It is destroyed, and a step run,
    // while the base fixture is still up.
    if (window) engine::Destroy(window->sceneObject());
    Step();
    EditorFixture::TearDown();
  }
  // The order matters: the editor is launched first because the window is attached to its
  // experience, and the window is attached before Open. The final steps let the panels settle
  // before a test looks at them.
  void OpenWindow(const std::string& fixture = "editor-window.json") {
    LaunchEditor(fixture);
    window = PanelsScript::CreateWindow();
    // Gives the thumbnail manager a fixed experience id, set before the window opens so it is in
    // place for the first cards.
    window->thumbnailManager->currentExperienceId = [] { return std::optional<std::string>("exp-edit"); };
    exp->set_Panels(window);
    window->Open();
    Step(2);
  }
  TagParametersPanel* TagPanel() const { return window->TagPanel.get(); }
  ScenesPanel* ScenePanel() const { return window->ScenePanel.get(); }
  // Looks at the newest pending change only. Null means either that nothing is pending or that the
  // newest change is not a replace, so a test asserts the result before reading several fields
  // from it.
  std::shared_ptr<model::ReplacePatchOperation> LastReplace() const {
    if (exp->PendingChanges.empty()) return nullptr;
    return std::dynamic_pointer_cast<model::ReplacePatchOperation>(exp->PendingChanges.back());
  }
  // Titles in card order, including an action card such as "add scene" or "remove media" at index
  // 0. Every card must carry a CardItem with a title, as neither is checked for null.
  static std::vector<std::string> Titles(engine::CardListManager* list) {
    std::vector<std::string> out;
    for (engine::SceneObject* card : list->Cards()) out.push_back(card->GetComponent<engine::CardItem>()->title->text());
    return out;
  }
  // The view is looked up at the call, so selecting the same id after a redraw picks the new view.
  // The step gives the panel its turn to follow the selection.
  void SelectTag(const std::string& id) {
    EditorState::set_SelectedTopic(View(id));
    Step();
  }
  PanelsScript* window = nullptr;
};

}  // namespace

TEST_F(PanelsTest, TwoPopUpsKeepTheWindowBlockedUntilBothCloseAndAResetFreesIt) {
  OpenWindow();
  engine::SceneObject* first = window->DisplayPopup(ScenesListTabScript::AddScenePopupPath);
  engine::SceneObject* second = window->DisplayPopup(AddTagTabScript::AddingTagPopupPath);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(window->numberOfActivePopups, 2);
  EXPECT_TRUE(window->PanelDisableOverlay->activeSelf());
  // One of two is closed: the counter goes from 2 to 1 and the overlay has to stay up for the
  // other.
  window->ClosePopup(first);
  EXPECT_EQ(window->numberOfActivePopups, 1);
  EXPECT_TRUE(window->MenuBarDisableOverlay->activeSelf());
  window->ClosePopup(first);  // closed already: counted once
  EXPECT_EQ(window->numberOfActivePopups, 1);
  window->ClosePopup(second);
  EXPECT_EQ(window->numberOfActivePopups, 0);
  EXPECT_FALSE(window->PanelDisableOverlay->activeSelf());

  window->DisplayPopup(ScenesListTabScript::AddScenePopupPath);
  window->DisplayPopup(ScenesListTabScript::AddScenePopupPath);
  // Neither pop-up is closed through ClosePopup here, so the reset itself has to clear the
  // counter, lift the overlay and return to the default panel.
  EditorState::Reset();
  EXPECT_EQ(window->numberOfActivePopups, 0);
  EXPECT_FALSE(window->MenuBarDisableOverlay->activeSelf());
  EXPECT_EQ(window->ActivePanel(), window->DefaultPanel.get());
}

TEST_F(PanelsTest, TheTagPanelFollowsTheSelectedTag) {
  OpenWindow();
  SelectTag("img");
  EXPECT_EQ(TagPanel()->SelectedTagName->text(), "Poster");
  EXPECT_TRUE(TagPanel()->MediasListItem->sceneObject()->activeSelf());
  EXPECT_TRUE(TagPanel()->RemoveTagButton->activeSelf());
  // Leaves the media tab open on purpose: the next selection then has to move the panel away from
  // it, rather than find the default tab already showing.
  TagPanel()->SwitchToMediaTabIfPossible();
  EXPECT_EQ(TagPanel()->TabPanelScript->CurrentItem(), TagPanel()->MediasListItem.get());
  // An info tag has no media to choose: back to the default tab.
  SelectTag("info");
  EXPECT_FALSE(TagPanel()->MediasListItem->sceneObject()->activeSelf());
  EXPECT_EQ(TagPanel()->TabPanelScript->CurrentItem(), TagPanel()->TabPanelScript->DefaultItem.get());
  EditorState::set_SelectedTopic(nullptr);
  Step();
  EXPECT_EQ(TagPanel()->SelectedTagName->text(), std::string(app::Strings::NoTagsInCurrentScene));
  EXPECT_FALSE(TagPanel()->RemoveTagButton->activeSelf());
}

TEST_F(PanelsTest, OptionsRecordOneReplaceEachAndRedrawOnlyWhenTheyChangeTheLook) {
  OpenWindow();
  SelectTag("info");
  TagOptionsTabScript* options = TagPanel()->TagOptionsTab.get();
  // Searches the tab's current toggles at each call, because a redraw rebuilds them and an earlier
  // toggle pointer must not be reused. Gives null when no toggle has that label.
  auto toggle = [&](const std::string& label) -> engine::Toggle* {
    for (engine::Toggle* t : options->Toggles())
      if (t->sceneObject()->name == "Option " + label) return t;
    return nullptr;
  };
  EXPECT_TRUE(exp->PendingChanges.empty());  // building the tab records nothing
  // Kept for its address only. After the redraw below it is compared with the new view and must
  // not be dereferenced.
  IEditableTag* before = View("info");

  toggle(app::Strings::Starable)->set_isOn(true);
  auto op = LastReplace();
  ASSERT_TRUE(op);
  EXPECT_EQ(op->Property, "IsStarable");
  EXPECT_EQ(op->NewValue, engine::json::Json(true));
  EXPECT_EQ(op->CurrentValue, engine::json::Json(false));
  EXPECT_EQ(View("info"), before);  // not redrawn

  toggle(app::Strings::Bordered)->set_isOn(true);
  // The change is recorded during the click itself, before any step; the new view is only looked
  // for after the step that follows.
  EXPECT_EQ(LastReplace()->Property, "IsBordered");
  Step();
  EXPECT_NE(View("info"), before);  // redrawn: a new view, selected, the tab rebuilt from it
  EXPECT_EQ(EditorState::SelectedTopic(), View("info"));
  EXPECT_TRUE(toggle(app::Strings::Bordered)->isOn());

  // A nullable option absent from the document: off, and its current value is null.
  engine::Toggle* ambient = toggle(app::Strings::AmbientSound);
  ASSERT_TRUE(ambient);
  EXPECT_FALSE(ambient->isOn());
  ambient->set_isOn(true);
  EXPECT_EQ(LastReplace()->Property, "AmbientSound");
  EXPECT_EQ(LastReplace()->NewValue, engine::json::Json(true));
  EXPECT_TRUE(LastReplace()->CurrentValue.is_null());
  // IsStarable, IsBordered and AmbientSound: one change each, so the redraw and the rebuilt tab
  // added none of their own.
  EXPECT_EQ(exp->PendingChanges.size(), 3u);
}

// The options are found by label, so two toggles sharing one would make the first hide the second.
// The strings can be compared without opening a window.
TEST_F(PanelsTest, TheOpenedAndAnimateOnStartTogglesHaveTheirOwnLabels) {
  EXPECT_NE(std::string(app::Strings::AnimateOnStart), std::string(app::Strings::Opened));
  EXPECT_FALSE(std::string(app::Strings::AnimateOnStart).empty());
}

TEST_F(PanelsTest, TheTagMediaTabListsTheTypeAndItsRemoveCardWritesNull) {
  OpenWindow();
  SelectTag("img");
  TagPanel()->SwitchToMediaTabIfPossible();
  TagMediasTabScript* media = TagPanel()->MediasTab.get();
  // Cards are built over several steps, so they are counted only once building has ended.
  ASSERT_TRUE(StepUntil([&] { return !media->IsBuilding(); }, 50));
  ASSERT_EQ(media->CardListManager->Cards().size(), 3u);
  EXPECT_EQ(Titles(media->CardListManager.get()),
            (std::vector<std::string>{std::string(app::Strings::RemoveMedia), "p1", "p2"}));
  // Another tag of the same media type keeps the cards.
  engine::SceneObject* firstCard = media->CardListManager->Cards()[1];
  SelectTag("img");
  // Comparing the pointer shows that the card itself was kept; a rebuilt one could carry the same
  // title.
  EXPECT_EQ(media->CardListManager->Cards()[1], firstCard);

  // Card 0 is the remove card. The tag held "p1", so the change goes from "p1" to null.
  media->CardListManager->Cards()[0]->GetComponent<engine::Button>()->Press();
  auto op = LastReplace();
  ASSERT_TRUE(op);
  EXPECT_EQ(op->Property, "Media");
  EXPECT_TRUE(op->NewValue.is_null());
  EXPECT_EQ(op->CurrentValue, engine::json::Json("p1"));
  Step();
  // A tag without media empties the list.
  SelectTag("info");
  // Even the remove card goes: the list is empty, not reduced to one card.
  EXPECT_TRUE(media->CardListManager->Cards().empty());
}

TEST_F(PanelsTest, AMediaClickActsOnTheTagSelectedAtTheClick) {
  OpenWindow();
  SelectTag("img");
  TagPanel()->SwitchToMediaTabIfPossible();
  TagMediasTabScript* media = TagPanel()->MediasTab.get();
  ASSERT_TRUE(StepUntil([&] { return !media->IsBuilding(); }, 50));
  ASSERT_EQ(media->CardListManager->Cards().size(), 3u);
  // Index 2, after the remove card and "p1". It is taken before the redraw so that the press goes
  // through a card made while the old view was selected.
  engine::SceneObject* p2 = media->CardListManager->Cards()[2];
  // The list was built for "img"; the tag is redrawn (a new view) before the click.
  View("img")->Redraw();
  Step();
  p2->GetComponent<engine::Button>()->Press();
  auto op = LastReplace();
  ASSERT_TRUE(op);
  EXPECT_EQ(op->Target->TopicId(), std::optional<std::string>("img"));
  EXPECT_EQ(op->NewValue, engine::json::Json("p2"));
  // The tag's own data changes along with the recorded operation, with no step in between.
  EXPECT_EQ(View("img")->OriginalTopic()->Media, std::optional<std::string>("p2"));
}

TEST_F(PanelsTest, TheSceneListShowsEachSceneOnceWithItsThumbnail) {
  OpenWindow();
  window->OpenScenePanel();
  ScenesListTabScript* list = ScenePanel()->ScenesTab.get();
  // A list that is not building may be finished or not yet started, so the wait also asks for
  // tabCreated.
  ASSERT_TRUE(StepUntil([&] { return list->tabCreated && !list->IsBuilding(); }, 50));
  // Scene ids leave out the add-scene card, while the titles include it: three ids against four
  // titles.
  EXPECT_EQ(list->CardSceneIds(), (std::vector<std::string>{"hall", "garden", "cinema"}));
  EXPECT_EQ(Titles(list->CardListManager.get()),
            (std::vector<std::string>{std::string(app::Strings::AddScene), "Hall", "Garden", "Cinema"}));
  auto image = [&](const std::string& id) {
    return list->CardOf(id)->GetComponent<engine::CardItem>()->image->sprite();
  };
  // No media: the no-media picture; the void scene: its gradient, or the default picture when
  // the gradient file is not on the device.
  EXPECT_EQ(image("garden"), list->NoMediaThumbnail);
  EXPECT_EQ(image("cinema"), list->NoMediaThumbnail);
  ASSERT_TRUE(image("hall"));
  // A second card for a scene never appears.
  list->AddSceneCard(*OriginalWorld("garden"));
  EXPECT_EQ(list->CardSceneIds().size(), 3u);
}

TEST_F(PanelsTest, ASceneCardLeavesOnlyWhenItsSceneIsRemoved) {
  OpenWindow();
  window->OpenScenePanel();
  ScenesListTabScript* list = ScenePanel()->ScenesTab.get();
  ASSERT_TRUE(StepUntil([&] { return !list->IsBuilding() && list->CardSceneIds().size() == 3; }, 50));
  EXPECT_TRUE(ScenePanel()->DeleteSceneButton->interactable());
  // The current (first) scene: the editor goes to the next one first, then removes it.
  ScenePanel()->RemoveCurrentScene();
  // Waits for the scene to leave the document first; the step after it lets the list drop the
  // card.
  ASSERT_TRUE(StepUntilReal([&] { return !OriginalWorld("hall"); }));
  Step();
  EXPECT_EQ(list->CardSceneIds(), (std::vector<std::string>{"garden", "cinema"}));
  ScenePanel()->RemoveCurrentScene();
  ASSERT_TRUE(StepUntilReal([&] { return list->CardSceneIds().size() == 1; }));
  Step();
  EXPECT_FALSE(ScenePanel()->DeleteSceneButton->interactable());
  // The last scene: refused, its card stays.
  ScenePanel()->RemoveCurrentScene();
  // A refusal gives no condition to wait for, so a run of steps leaves time for a wrongly started
  // removal to show.
  Step(20);
  EXPECT_EQ(list->CardSceneIds().size(), 1u);
  EXPECT_TRUE(OriginalWorld(list->CardSceneIds()[0]));
}

TEST_F(PanelsTest, AddingA360SceneShowsItsMediaTabAndAVoidSceneDoesNot) {
  OpenWindow();
  window->OpenScenePanel();
  ScenesListTabScript* list = ScenePanel()->ScenesTab.get();
  ASSERT_TRUE(StepUntil([&] { return !list->IsBuilding() && list->CardSceneIds().size() == 3; }, 50));
  TabPanelScript* tabs = ScenePanel()->TabPanelScript.get();
  struct Case {
    model::TopicWorld::WorldTypeEnum type;
    bool mediaTab;
  };
  for (const auto& c : {Case{model::TopicWorld::WorldTypeEnum::Void, false},
                        Case{model::TopicWorld::WorldTypeEnum::Pic360, true},
                        Case{model::TopicWorld::WorldTypeEnum::Video360, true}}) {
    // Without this the media tab opened by the Pic360 pass would still be current in the Video360
    // pass, which would then succeed even if adding the scene switched nothing.
    tabs->ResetTabSelection();
    list->CardListManager->Cards()[0]->GetComponent<engine::Button>()->Press();  // the add-scene card
    // Exactly one also proves that the previous pass closed its pop-up, so the actions found below
    // belong to this one.
    ASSERT_EQ(window->numberOfActivePopups, 1);
    auto* actions = window->Popups->GetComponentInChildren<AddSceneActions>(true);
    ASSERT_TRUE(actions);
    // Counted anew in each pass, since added scenes stay: 3 to 4, then 4 to 5, then 5 to 6.
    const size_t scenes = list->CardSceneIds().size();
    actions->AddScene(c.type);
    Step(5);
    EXPECT_EQ(window->numberOfActivePopups, 0);
    EXPECT_EQ(list->CardSceneIds().size(), scenes + 1);
    // Compares two booleans, so a void scene that opens the media tab fails just as a 360 scene
    // that does not.
    EXPECT_EQ(tabs->CurrentItem() == list->MediaSelectionItem.get(), c.mediaTab) << static_cast<int>(c.type);
  }
}

TEST_F(PanelsTest, ATagButtonWaitsForTheNextClickInTheScenePressedIn) {
  OpenWindow();
  AddTagTabScript* addTag = TagPanel()->AddTagTab.get();
  // The button only arms the next click and opens a pop-up; the count must not move until the user
  // has chosen a place.
  const size_t before = exp->PendingChanges.size();
  addTag->CreateNewInfoTag();
  EXPECT_EQ(window->numberOfActivePopups, 1);
  EXPECT_TRUE(exp->HasNextClickAction());
  EXPECT_EQ(exp->PendingChanges.size(), before);
  // A 360-picture scene has no appears-at toggle and gives 0.
  EXPECT_EQ(addTag->AppearanceTime(Scene("garden")), 0);
}

TEST_F(PanelsTest, WithTheToggleOnANewTagAppearsAtTheVideosTimeInWholeMilliseconds) {
  OpenWindow();
  AddTagTabScript* addTag = TagPanel()->AddTagTab.get();
  EditWorldScript* cinema = Scene("cinema");
  ASSERT_TRUE(cinema);
  // The cinema's video standing at 12.3456 s (a fake video of 10,000 frames a second).
  auto fake = std::make_shared<engine::FakeVideoBackend>();
  // At 10,000 frames a second a frame lasts 0.1 ms, so 12345.6 ms falls exactly on frame 123456
  // and the seek keeps the fraction this test needs.
  fake->Register("/v/cinema.mp4", {64, 32, 10000, 200000, 1, ""});
  auto* video = engine::SceneObject::Create("CinemaVideo")->AddComponent<engine::VideoPlayer>();
  video->SetBackend(fake);
  video->SetSource("/v/cinema.mp4");
  video->Prepare();
  // Preparing and seeking both finish over later steps, so each is waited for before the next call
  // relies on it.
  ASSERT_TRUE(StepUntil([&] { return video->isPrepared(); }, 50));
  video->Seek(12345.6);
  ASSERT_TRUE(StepUntil([&] { return !video->isSeeking(); }, 50));
  // The tolerance is far below the 0.6 ms fraction, so the whole number expected below can only
  // come from AppearanceTime, not from the video's position.
  ASSERT_NEAR(video->timeMs(), 12345.6, 0.01);
  cinema->videoTagElement = video;
  addTag->SetAppearsAtToggle->SetIsOnWithoutNotify(true);
  // The fraction is dropped, not rounded: 12345.6 gives 12345, where rounding would give 12346.
  EXPECT_EQ(addTag->AppearanceTime(cinema), 12345);
  addTag->SetAppearsAtToggle->SetIsOnWithoutNotify(false);
  // The video still stands at 12345.6 ms; the toggle alone, read at the call, brings the result to
  // 0.
  EXPECT_EQ(addTag->AppearanceTime(cinema), 0);
}
