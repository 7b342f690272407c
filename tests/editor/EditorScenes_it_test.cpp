// The editor's scenes and tags without a save: the display copy, navigation, scene and tag
// creation and removal, the selection that follows them, the next-click action and the exit's
// confirmation.
#include <gtest/gtest.h>

#include "common/Shell.h"
#include "content/storage/MediaHelper.h"
#include "devices/OculusGlue.h"
#include "editor/EditHelper.h"
#include "editor/EditTopicScript.h"
#include "editor/EditorFixture.h"
#include "editor/MainMenuActions.h"

namespace {

using editor::EditorState;
using editor_test::EditorFixture;

// The shell's scene with the desktop rig's controller, and its way out of the experience.
class Shell : public app::IShellScene, public app::IShellNavigation {
 public:
  engine::Handle<engine::SceneObject> rig;
  // Borrowed from the fixture and dereferenced by ExitExperienceAsync without a check, so SetUp
  // fills it in before the shell is installed.
  player_test::FakeHost* host = nullptr;
  int exits = 0;
  // OculusCameraRig is the only lookup here that gives an object; code asking for a camera or
  // another device's controller gets null.
  engine::SceneObject* Camera() const override { return nullptr; }
  engine::SceneObject* CenterCamera() const override { return nullptr; }
  engine::SceneObject* MainObject() const override { return nullptr; }
  engine::Component* RecordingDisplay() const override { return nullptr; }
  engine::SceneObject* OculusCameraRig() const override { return rig.get(); }
  engine::SceneObject* PicoMainController() const override { return nullptr; }
  engine::SceneObject* WaveController() const override { return nullptr; }
  void set_WaveController(engine::SceneObject*) override {}
  devices::GazeStatusHandler* GazeStatus() const override { return nullptr; }
  void ShowMainState(std::optional<std::string>) override {}
  // The count goes up before the host's task is created, so it records that an exit was asked for
  // even while that task is still running.
  engine::Task<void> ExitExperienceAsync() override {
    ++exits;
    return host->ExitExperienceAsync();
  }
  void LaunchOtherExperience(const std::string&, const std::string&, bool) override {}
  void EditExperience(const std::string&, const std::string&) override {}
  void EnterVR() override {}
  void RemoveGUI() override {}
  void SetFloorVisible(bool) override {}
  void DisplayError(const std::string&, const std::string&) override {}
};

// Adds a rig and a shell to the editor fixture, plus helpers that wait for a scene and read the
// scene list back. Each test starts signed in with the editor launched, and the tests rely on the
// scenes being hall, garden and cinema in that order, with hall current.
class EditorScenesTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    owner = engine::SceneObject::Create("ShellOwner");
    auto* rig = engine::SceneObject::Create("Rig");
    // The controller hangs under the rig, is raised to (0, 1, 0) and is not turned. New tags are
    // placed from it, so moving or turning it changes the position the new tag's test expects.
    controller = engine::SceneObject::Create("OpenVRController", &rig->transform());
    controller->transform().set_position({0, 1, 0});
    rig->AddComponent<devices::OculusControllerHandler>()->OpenVRController = controller;
    shell.rig = rig;
    shell.host = &host;
    // One object serves as both the scene and the navigation interface. It goes in before the
    // editor is launched, so that what the launch or a later exit asks of the shell reaches this
    // one.
    app::Shell::Install(*owner, nullptr, &shell, &shell);
    SignInEditor();
    LaunchEditor();
  }
  void TearDown() override {
    // Uninstall takes the owner by reference, so it runs while that object still exists, ahead of
    // the base fixture's teardown.
    app::Shell::Uninstall(*owner);
    EditorFixture::TearDown();
  }
  std::string Current() const { return exp->CurrentWorld.value_or("<none>"); }
  // The id alone is not enough, as the change may still be in progress when it matches. A timeout
  // ends only this helper, since a fatal assertion returns from the function it stands in; the
  // calling test goes on to its next line.
  void WaitForWorld(const std::string& id) {
    // A 360 video's placeholder is prepared on its decoding thread: real time passes.
    ASSERT_TRUE(testing_support::StepUntilReal(*engine, [&] { return !exp->IsChangingWorld && Current() == id; }))
        << Current();
  }
  // Reads the display copy in list order; the original's list has to be checked separately.
  std::vector<std::string> WorldIds() const {
    std::vector<std::string> ids;
    for (const auto& w : *exp->CurrentExperienceData()->Experience->Worlds) ids.push_back(w->Id);
    return ids;
  }
  engine::SceneObject* owner = nullptr;
  engine::SceneObject* controller = nullptr;
  // Installed by address. As a member it outlives TearDown, where it is uninstalled.
  Shell shell;
};

TEST_F(EditorScenesTest, TheDisplayCopyIsSimplifiedAndTheOriginalKeepsEverything) {
  const auto& display = exp->CurrentExperienceData()->Experience;
  EXPECT_TRUE(display->HideFloor);
  EXPECT_FALSE(exp->OriginalExperienceData->Experience->HideFloor);
  // For info-1 the display copy turns the bubble on and the delay of 4000 into 0, so the tag can
  // be seen at once while editing. The original topic must keep both of its own values.
  auto* info1 = View("info-1");
  ASSERT_NE(info1, nullptr);
  EXPECT_TRUE(info1->Topic()->HasBubble);
  EXPECT_EQ(info1->Topic()->AppearsAt, 0);
  EXPECT_FALSE(info1->OriginalTopic()->HasBubble);
  EXPECT_EQ(info1->OriginalTopic()->AppearsAt, 4000);
  EXPECT_FALSE(Scene("hall")->World->Sound);
  EXPECT_EQ(*Scene("hall")->OriginalWorld->Sound, "rain");
  // Placeholders in the display copy only; the gradient is never stereoscopic.
  EXPECT_EQ(*Scene("garden")->World->Media, content::MediaHelper::DefaultGradient);
  EXPECT_FALSE(Scene("garden")->OriginalWorld->Media);
  EXPECT_EQ(*Scene("cinema")->World->Media, content::MediaHelper::EmptyVideo360);
  EXPECT_FALSE(exp->IsMediaStereo(content::MediaHelper::DefaultGradient));
  EXPECT_FALSE(Scene("cinema")->IsMediaStereo(content::MediaHelper::EmptyVideo360));
  EXPECT_FALSE(Scene("cinema")->IsMedia180(content::MediaHelper::EmptyVideo360));
  // Simplifying the display copy must leave no record, or merely opening the editor would count as
  // an unsaved change.
  EXPECT_TRUE(exp->PendingChanges.empty());
  // Every world is built, reachable or not.
  EXPECT_EQ(exp->WorldScripts.size(), 3u);
  EXPECT_EQ(rec.Count("StartExperience"), 0) << "the editor sends its own event instead";
}

TEST_F(EditorScenesTest, NavigationWrapsBothWays) {
  EXPECT_EQ(Current(), "hall");
  // Hall has index 0, so one step back gives -1, which wraps to 2, cinema. One step on from there
  // gives 3, which wraps to 0.
  exp->GoToPreviousWorld();
  WaitForWorld("cinema");
  exp->GoToNextWorld();
  WaitForWorld("hall");
  exp->GoToNextWorld();
  WaitForWorld("garden");
  EXPECT_EQ(exp->VerifyWorldIndex(-1), 2);
  EXPECT_EQ(exp->VerifyWorldIndex(3), 0);
  EXPECT_EQ(exp->VerifyWorldIndex(1), 1);
}

TEST_F(EditorScenesTest, RemovingTheCurrentSceneLeavesItFirst) {
  // The first scene, current: to the second, then removed.
  exp->Remove(Scene("hall"));
  WaitForWorld("garden");
  // Being in garden does not yet mean that hall is gone, as the move comes before the removal. Two
  // more frames let the removal finish before the list is read.
  Step(2);
  EXPECT_EQ(WorldIds(), (std::vector<std::string>{"garden", "cinema"}));
  EXPECT_EQ(exp->FindTopic("info-3"), nullptr) << "its tags' views go with it";
  EXPECT_FALSE(exp->TopicScripts.contains("info-3"));
  // The last one, current: to the one before.
  exp->GoToNextWorld();
  WaitForWorld("cinema");
  exp->Remove(Scene("cinema"));
  WaitForWorld("garden");
  Step(2);
  EXPECT_EQ(WorldIds(), (std::vector<std::string>{"garden"}));
  // The only scene stays.
  exp->Remove(Scene("garden"));
  // Nothing should change here, so there is no condition to wait for; a fixed number of frames
  // gives an unwanted removal time to show.
  Step(5);
  EXPECT_EQ(WorldIds(), (std::vector<std::string>{"garden"}));
  // One scene: navigation does nothing.
  exp->GoToNextWorld();
  Step(5);
  EXPECT_EQ(Current(), "garden");
  // Hall and cinema give one record each, and the refused removal of garden adds no third.
  ASSERT_EQ(exp->PendingChanges.size(), 2u);
  for (const auto& op : exp->PendingChanges) {
    EXPECT_EQ(op->Type(), model::PatchOperation::PatchOperationType::Remove);
    EXPECT_EQ(*op->Property, "");
  }
  EXPECT_EQ(exp->OriginalExperienceData->Experience->Worlds->size(), 1u);
}

TEST_F(EditorScenesTest, AddedScenesAreEnteredAndRecorded) {
  // The call returns the original scene, not the display copy, which is why its Media can be
  // checked for absence below.
  auto original = exp->CreateNewWorld(model::TopicWorld::WorldTypeEnum::Pic360);
  ASSERT_NE(original, nullptr);
  WaitForWorld(original->Id);
  EXPECT_EQ(EditorState::SelectedScene(), Scene(original->Id));
  EXPECT_EQ(EditorState::SelectedTopic(), nullptr) << "a scene without tags selects no tag";
  ASSERT_EQ(exp->PendingChanges.size(), 1u);
  // The trailing "-" is the JSON Pointer form for the place after the last element, so the record
  // appends the scene instead of replacing one.
  EXPECT_EQ(*exp->PendingChanges[0]->Property, "Worlds/-");
  EXPECT_FALSE(original->Media) << "the placeholder is the display copy's";
  EXPECT_EQ(exp->totalWorlds, 4);
}

TEST_F(EditorScenesTest, EnteringSelectsTheSceneAndItsFirstFlatTag) {
  EXPECT_EQ(EditorState::SelectedScene(), Scene("hall"));
  EXPECT_EQ(EditorState::SelectedTopic(), View("info-1"));
  exp->GoToNextWorld();
  WaitForWorld("garden");
  EXPECT_EQ(EditorState::SelectedScene(), Scene("garden"));
  // Garden gives no tag to select, so the selection is cleared rather than left on info-1 in the
  // scene just left.
  EXPECT_EQ(EditorState::SelectedTopic(), nullptr);
}

TEST_F(EditorScenesTest, ANewTagGoesAlongTheControllerIsNamedInTheGapAndSelected) {
  Scene("hall")->CreateNewTopic(model::Topic::TopicTypeEnum::Info, 2000);
  // A copy of the list, so the reference taken to its last element stays valid whatever happens to
  // the scene's own list.
  auto tags = *Scene("hall")->World->Topics;
  ASSERT_EQ(tags.size(), 4u);
  const auto& shown = tags.back();
  auto* view = View(shown->Id);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(EditorState::SelectedTopic(), view);
  EXPECT_EQ(view->OriginalTopic()->Name(), std::optional<std::string>("Info_2"));
  ASSERT_TRUE(shown->Position);
  // The controller stands at (0, 1, 0) facing +z; 2.5 along that gives (0, 1, 2.5), and the
  // document's z has the opposite sign.
  EXPECT_NEAR(shown->Position->X, 0, 1e-4);
  EXPECT_NEAR(shown->Position->Y, 1, 1e-4);
  EXPECT_NEAR(shown->Position->Z, -2.5, 1e-4);
  // The time passed in belongs to the original topic, while the display copy shows the tag from 0.
  // The record below must carry 2000 as well, so it has to be made from the original.
  EXPECT_EQ(view->OriginalTopic()->AppearsAt, 2000);
  EXPECT_EQ(shown->AppearsAt, 0);
  auto add = std::dynamic_pointer_cast<model::AddPatchOperation>(exp->PendingChanges.back());
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(*add->Property, "Topics/-");
  EXPECT_EQ(add->NewValue["AppearsAt"], 2000);
}

TEST_F(EditorScenesTest, RemovingTheSelectedTagSelectsTheFirstRemainingOneOthersLeaveTheSelection) {
  EditorState::set_SelectedTopic(View("info-3"));
  // Selection is on info-3 while door goes, so it stays. Removing info-3 itself moves it to
  // info-1, and removing that leaves nothing to select.
  View("door")->Remove();
  EXPECT_EQ(EditorState::SelectedTopic(), View("info-3")) << "another tag's removal";
  View("info-3")->Remove();
  EXPECT_EQ(EditorState::SelectedTopic(), View("info-1"));
  View("info-1")->Remove();
  EXPECT_EQ(EditorState::SelectedTopic(), nullptr);
  EXPECT_TRUE(Scene("hall")->World->Topics->empty());
  EXPECT_TRUE(Scene("hall")->OriginalWorld->Topics->empty());
  EXPECT_EQ(exp->PendingChanges.size(), 3u);
}

TEST_F(EditorScenesTest, ARedrawKeepsTheSelectionOnTheNewView) {
  // After the redraw this pointer is used only for comparison and must not be dereferenced,
  // because the view it named has been replaced.
  auto* before = View("info-3");
  EditorState::set_SelectedTopic(before);
  // The two lambdas write and read the field that the text names; all three have to agree.
  editor::EditHelper::SetProperty(
      before, "IsOpened", [](model::Topic& t, bool v) { t.IsOpened = v; },
      [](const model::Topic& t) { return t.IsOpened; }, true, true);
  auto* after = View("info-3");
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  EXPECT_EQ(EditorState::SelectedTopic(), after);
  EXPECT_TRUE(after->OriginalTopic()->IsOpened);
}

TEST_F(EditorScenesTest, TheNextClickRunsEveryQueuedActionOnceButNotInTheFrameItWasAsked) {
  // The actions add 1 and 10, so 11 proves that both ran exactly once; a repeat of either would
  // give 12 or 21.
  int runs = 0;
  // Asked from a button pressed in this frame: that press does not count.
  controls->pressed = true;
  exp->AddNextClickAction([&] { ++runs; });
  exp->AddNextClickAction([&] { runs += 10; });
  // Called directly instead of through Step, with the button still down, to stay in the frame in
  // which the actions were queued.
  exp->Update();
  EXPECT_EQ(runs, 0);
  controls->pressed = false;
  Step(2);
  // Hands-free mode silences the controller.
  controls->handsFree = true;
  // This click must leave the queue untouched: the same two actions still run on the next click,
  // once hands-free mode is off.
  Click();
  EXPECT_EQ(runs, 0);
  controls->handsFree = false;
  Click();
  EXPECT_EQ(runs, 11);
  EXPECT_FALSE(exp->HasNextClickAction());
  Click();
  EXPECT_EQ(runs, 11);
}

TEST_F(EditorScenesTest, ANextClickForASceneThatIsGoneDoesNothing) {
  // The action captures a handle by value and tests it when it runs. A raw pointer would dangle
  // once the scene is destroyed, whereas the handle then reads as empty.
  engine::Handle<editor::EditWorldScript> cinema(Scene("cinema"));
  exp->AddNextClickAction([cinema] {
    if (cinema) cinema->CreateNewTopic(model::Topic::TopicTypeEnum::Info, 0);
  });
  // Cinema is not the current scene, so no move comes first and a few frames are enough.
  exp->Remove(Scene("cinema"));
  Step(2);
  Click();
  EXPECT_EQ(exp->PendingChanges.size(), 1u) << "only the scene's removal";
}

TEST_F(EditorScenesTest, ExitAsksFirstWhenChangesArePending) {
  engine::SceneObject* menuObject = editor::BuildMainMenu();
  menuObject->SetActive(true);  // as the editor shows it while editing
  auto* menu = menuObject->GetComponent<editor::MainMenuActions>();
  // Nothing pending: leaves at once.
  {
    auto exit = menu->ExitExperienceAsync();
    ASSERT_TRUE(StepUntil([&] { return exit.IsCompleted(); }, 50));
    EXPECT_EQ(shell.exits, 1);
    EXPECT_EQ(CurrentPopup(), nullptr);
  }
  // The first exit really left the experience, so it is started again and waited for before
  // anything can be edited.
  host.playing = true;
  exp->CurrentExperienceId = "exp-edit";
  ASSERT_TRUE(StepUntil([&] { return exp->IsRunning(); }, 600));
  Step(3);
  editor::EditHelper::SetProperty(
      View("info-3"), "IsOpened", [](model::Topic& t, bool v) { t.IsOpened = v; },
      [](const model::Topic& t) { return t.IsOpened; }, true, false);
  auto exit = menu->ExitExperienceAsync();
  // The popup takes a few frames to appear, so its absence here does not mean that the exit went
  // ahead.
  EXPECT_EQ(CurrentPopup(), nullptr) << "one frame later";
  Step(2);
  app::Popup* popup = CurrentPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->popupMainText->text(), "en:UnsavedChanges");
  EXPECT_EQ(popup->popupSecondaryText->text(), "en:UnsavedChangesDescription");
  EXPECT_EQ(popup->popupYesText->text(), "en:Exit");
  EXPECT_EQ(popup->popupNoText->text(), "en:Stay");
  // Stay: editing goes on with the change.
  auto stay = popup->No();
  // Both conditions matter: the answer's task must end and the popup must be gone, or the next
  // request could be checked against the old one.
  ASSERT_TRUE(StepUntil([&] { return stay.IsCompleted() && CurrentPopup() == nullptr; }, 50));
  EXPECT_EQ(shell.exits, 1);
  EXPECT_EQ(exp->PendingChanges.size(), 1u);
  // Exit: leaves, and the change is gone.
  auto again = menu->ExitExperienceAsync();
  Step(2);
  ASSERT_NE(CurrentPopup(), nullptr);
  // Fetched anew, since the popup answered with No no longer exists.
  auto leave = CurrentPopup()->Yes();
  ASSERT_TRUE(StepUntil([&] { return leave.IsCompleted(); }, 50));
  EXPECT_EQ(shell.exits, 2);
  EXPECT_TRUE(exp->PendingChanges.empty());
}

}  // namespace
