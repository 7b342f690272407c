// The application scene, headless: a stored experience in a temporary data folder launched and
// left through the main component, the exit message, the scene switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/AppFixture.h"
#include "app/PopUpManager.h"
#include "app/Popup.h"
#include "app/SubsystemWiring.h"
#include "common/Config.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "identity/Error.h"
#include "content/download/ExperienceDownloaderHelper.h"
#include "content/storage/MediaHelper.h"
#include "content/storage/PathGuard.h"
#include "content/storage/StorageHelper.h"
#include "devices/CameraScript.h"
#include "engine/ui/Button.h"
#include "model/DocumentJson.h"
#include "player/ExperienceScript.h"
#include "player/Stars.h"
#include "player/tags/TopicScript.h"
#include "support/SceneSearch.h"

namespace {

// A file that cannot be opened gives an empty string, so a wrong name first shows when the text is
// parsed.
std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(MORVEL_SOURCE_DIR) + "/tests/fixtures/experiences/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Adds stored experiences to the application fixture: Read parses a fixture, Store lays it out on
// disk, and LaunchStored starts it through the main component. The tests call Launch first, which
// brings up the application they work on.
class Shell : public app_test::AppFixture {
 protected:
  // Each call parses a new document, so a test may change its copy before storing it.
  static std::shared_ptr<model::ExperienceEssentials> Read(const std::string& fixture) {
    return std::make_shared<model::ExperienceEssentials>(
        engine::json::Read<model::ExperienceEssentials>(Fixture(fixture)));
  }
  // The document and every file its reachable worlds need, as a finished download leaves them.
  void Store(std::shared_ptr<model::ExperienceEssentials> doc, const std::string& id) {
    auto write = content::StorageHelper::WriteExperienceDataAsync(id, "en", doc);
    // The write runs asynchronously and has to end before the media files are laid out and a
    // launch reads the folder.
    EXPECT_TRUE(StepUntilReal([&] { return write.IsCompleted(); }));
    content::ExperienceDownloaderHelper helper(id, "en");
    helper.ExpData = doc;
    // The helper works out the local paths itself, so the files land where the downloader would
    // put them.
    helper.ComputeFilesToDownloadAndPathMapping(model::Metadata::GetReachableScenes(doc->Experience.get(), false));
    for (const auto& [media, file] : helper.FilesToDownload.Items()) {
      std::filesystem::create_directories(std::filesystem::path(file->LocalPath).parent_path());
      // Only the length of a file matches its resource; the content is filler. A resource of 2048
      // bytes gives 2048 characters, while size 0, or a file without a resource, gives one byte so
      // that it is never empty.
      std::int64_t size = 1;
      if (auto* media = dynamic_cast<content::DownloadingMedia*>(file.get()); media && media->Resource)
        size = std::max<std::int64_t>(1, media->Resource->SizeInBytes);
      std::ofstream(file->LocalPath, std::ios::binary) << std::string(static_cast<size_t>(size), 'x');
    }
  }
  player::ExperienceScript* LaunchStored(const std::string& fixture, const std::string& id) {
    auto doc = Read(fixture);
    Store(doc, id);
    EXPECT_FALSE(app::MainScript::InExperience());
    main()->LaunchExperience(id, "en", false);
    auto* player = app::Config::experienceScript.get();
    // Returns after a failure as well, so callers check IsRunning themselves.
    EXPECT_TRUE(StepUntilReal([&] { return player->IsRunning() || player->LastError.has_value(); }));
    Step(3);
    return player;
  }
};

TEST_F(Shell, ExitMessageAndSceneSwitch) {
  Launch();
  auto* player = LaunchStored("playthrough.json", "exp-play");
  ASSERT_TRUE(player->IsRunning());
  EXPECT_TRUE(app::Config::InExperience());
  // The floor is shown with its star circle, one slot per starable tag.
  ASSERT_TRUE(main()->bottomGO);
  EXPECT_TRUE(main()->bottomGO->activeSelf());
  auto* circle = player->StarCircle();
  ASSERT_NE(circle, nullptr);
  // The count belongs to playthrough.json: adding or removing a starable tag there changes it.
  EXPECT_EQ(circle->containers.size(), 4u);
  // The exit message of the camera rig.
  auto* cameraScript = main()->CenterCamera()->GetComponent<devices::CameraScript>();
  ASSERT_TRUE(cameraScript && cameraScript->CameraChildren);
  // The scene's own notice, hidden until a first back press.
  engine::SceneObject* message = nullptr;
  // Looks only at direct children and by name, so renaming or nesting the notice in the scene
  // breaks this search.
  for (engine::Transform* c : cameraScript->CameraChildren->transform().children())
    if (c->sceneObject()->name == "ExitMessage") message = c->sceneObject();
  ASSERT_NE(message, nullptr);
  EXPECT_FALSE(message->activeSelf());
  player->DisplayExitConfirmation();
  EXPECT_TRUE(message->activeSelf());
  player->RemoveExitConfirmation();
  EXPECT_FALSE(message->activeSelf());
  // The scene switch moves to the next reachable world, wrapping.
  player->SwitchToNextWorld();
  // The switch is given two frames before the world is read.
  Step(2);
  EXPECT_EQ(player->CurrentWorld, "b");
  // Shown once more so that leaving has something to hide; otherwise the check after the exit
  // would pass on a message that was hidden already.
  player->DisplayExitConfirmation();
  // Leaving hides the message and ends the experience.
  auto exit = main()->ExitExperienceAsync();
  // The exit is not awaited; these frames let it run while its result is kept in a local variable.
  Step(3);
  EXPECT_FALSE(message->activeSelf());
  EXPECT_FALSE(main()->bottomGO->activeSelf());
  // Exactly one event: a second report of the same exit would make this 2.
  EXPECT_EQ(std::count(services->calls.begin(), services->calls.end(), "SendUIEvent:BackExperience"), 1);
  // Uses the pointer taken before the exit: the circle is emptied, not destroyed, when the
  // experience ends.
  EXPECT_EQ(circle->starAmount, 0);
  EXPECT_EQ(circle->transform().childCount(), 0);
  EXPECT_FALSE(app::MainScript::InExperience());
  EXPECT_NE(app::MainScript::State(), app::ApplicationState::Experience);
}

// Launches the same experience twice. With the door's target missing, the launch stops at a
// question and goes on after Yes; with the target stored, it runs straight through and the door
// leads there.
TEST_F(Shell, ADoorToAMissingExperienceAsksBeforeLoading) {
  Launch();
  auto doc = Read("playthrough.json");
  auto door = std::make_shared<model::Topic>(model::Topic::TopicTypeEnum::Door);
  door->Id = "door-away";
  door->HasBubble = true;
  auto dest = std::make_shared<model::DoorDestinationExperience>();
  dest->Id = "exp-away";
  dest->Language = "en";
  door->ToDestination = dest;
  // Added before Store writes the document, so the launch reads the door from disk like any other
  // tag.
  doc->Experience->Worlds->at(0)->Topics->push_back(door);
  Store(doc, "exp-play");
  main()->LaunchExperience("exp-play", "en", false);
  auto* player = app::Config::experienceScript.get();
  ASSERT_TRUE(StepUntilReal([&] { return app::PopUpManager::IsAPopUpActive(); }, 5));
  // Offline, a linked experience that is not stored can be neither fetched nor read.
  EXPECT_EQ(player->reachableExperiencePopUp, player::ExperienceScript::ReachableExperiencePopUp::Unreachable);
  // Thirty unanswered frames show that the launch really waits and is not just slow to start.
  Step(30);
  EXPECT_FALSE(player->ResourcePreparationStarted);  // waits for the answer
  app::Popup* popup = app::PopUpManager::currentPopUp()->GetComponent<app::Popup>();
  ASSERT_NE(popup, nullptr);
  // Yes continues the launch although the door's target is still missing.
  popup->popupYesButton->Press();
  ASSERT_TRUE(StepUntilReal([&] { return player->IsRunning(); }, 5));
  // Once the other experience is stored, the same launch asks nothing.
  auto exit = main()->ExitExperienceAsync();
  // Lets the exit get through first, because the later waits look at the same player.
  Step(3);
  Store(Read("stored-pic360.json"), "exp-away");
  main()->LaunchExperience("exp-play", "en", false);
  ASSERT_TRUE(StepUntilReal([&] { return player->IsRunning(); }, 5));
  EXPECT_FALSE(app::PopUpManager::IsAPopUpActive());
  // The door now leaves this experience for the stored one.
  Step(3);
  player->FindTopic("door-away")->Trigger(false);
  // Both conditions are needed: the first experience is still running when the door is triggered,
  // so IsRunning alone could be met at once.
  ASSERT_TRUE(StepUntilReal([&] { return player->CurrentExperienceId == "exp-away" && player->IsRunning(); }, 5));
  Step(3);
  // World and tag come from stored-pic360.json, which proves that the other document was loaded
  // and not only the id changed.
  EXPECT_EQ(player->CurrentWorld, "hall");
  EXPECT_TRUE(player->FindTopic("red") != nullptr);
}

TEST_F(Shell, NoOnlineCheckWhileResourcesDownload) {
  Launch();
  auto* player = app::Config::experienceScript.get();
  // Counts the probes recorded so far. The test compares against an earlier count, as the start of
  // the application may have probed already.
  auto probes = [&] { return std::count(services->calls.begin(), services->calls.end(), "probe"); };
  const auto before = probes();
  // No download really runs; the two flags alone decide. Started without downloaded holds the
  // probe back, and setting ResourcesDownloaded lets the next update send exactly one.
  player->ExperienceDownloadStarted = true;  // a download under way
  main()->UpdateOnlineStatus();
  // Gives an unwanted probe time to be recorded; without these frames the equality could hold
  // merely because nothing had run yet.
  Step(2);
  EXPECT_EQ(probes(), before);
  player->ResourcesDownloaded = true;
  main()->UpdateOnlineStatus();
  Step(2);
  EXPECT_EQ(probes(), before + 1);
}

// The headline the launch-error page shows, or "" when no such page is up.
std::string LaunchErrorText() {
  // Any link may be missing: main script, canvas, page or its text. Each then gives "", so a
  // comparison with the expected message fails cleanly instead of crashing.
  engine::Transform* content = app::Config::mainScript ? app::Config::mainScript->GUICanvasContent() : nullptr;
  engine::SceneObject* error = content ? testing_support::FindDescendant(content->sceneObject(), "Error") : nullptr;
  auto* text = error ? error->GetComponent<engine::Text>() : nullptr;
  return text ? text->text() : std::string();
}

TEST_F(Shell, MissingStoredExperienceEndsInTheLaunchError) {
  Launch();
  main()->LaunchExperience("exp-absent", "en", false);
  auto* player = app::Config::experienceScript.get();
  ASSERT_TRUE(StepUntilReal([&] { return player->LastError.has_value(); }));
  EXPECT_EQ(app::MainScript::State(), app::ApplicationState::LaunchError);
  EXPECT_FALSE(player->IsRunning());
  // No document was loaded, so there is no play state; code that reads State after a failed launch
  // must expect null.
  EXPECT_EQ(player->State(), nullptr);
  // The user reads why (offline, nothing stored) on the launch-error page.
  EXPECT_EQ(LaunchErrorText(), identity::Error::OfflineError().Message);
}

TEST_F(Shell, OfflineAStoredDocumentWithoutItsMediaEndsInAnErrorTheUserSees) {
  Launch();
  auto doc = Read("stored-pic360.json");
  // Writes the document directly instead of through Store, which would also create the media files
  // that must be absent here.
  auto write = content::StorageHelper::WriteExperienceDataAsync("exp-half", "en", doc);
  ASSERT_TRUE(StepUntilReal([&] { return write.IsCompleted(); }));
  main()->LaunchExperience("exp-half", "en", false);
  auto* player = app::Config::experienceScript.get();
  ASSERT_TRUE(StepUntilReal([&] { return player->LastError.has_value(); }));
  EXPECT_FALSE(player->IsRunning());
  EXPECT_EQ(LaunchErrorText(), identity::Error::OfflineError().Message);
}

TEST_F(Shell, DoorIdsThatAreNoFolderNamesAreRefused) {
  Launch();
  // Both keys in this test contain "../", which would lead out of the folder they are joined to.
  // The guard is asked directly first, then a whole launch has to end in the error state.
  EXPECT_FALSE(content::PathGuard::IsSafeExperienceKey("../../Experiences/x", false));
  main()->LaunchExperience("../escape", "en", false);
  auto* player = app::Config::experienceScript.get();
  ASSERT_TRUE(StepUntilReal([&] { return player->LastError.has_value(); }));
  EXPECT_EQ(app::MainScript::State(), app::ApplicationState::LaunchError);
}

}  // namespace

// Telemetry describes the running launch through the player source the start-up installs.
TEST_F(Shell, TelemetryReadsTheRunningLaunch) {
  Launch();
  // Before a launch there may be no context at all or one without a document; the default covers
  // the first case, so both read as false.
  EXPECT_FALSE(app::SubsystemWiring::CurrentPlayer().value_or(telemetry::InsightsPlayerContext{}).hasDocument);
  auto* player = LaunchStored("playthrough.json", "exp-play");
  ASSERT_TRUE(player->IsRunning());
  auto context = app::SubsystemWiring::CurrentPlayer();
  ASSERT_TRUE(context.has_value());
  EXPECT_TRUE(context->hasDocument);
  // Comparing with a filled optional fails on a missing value as well as on a different one.
  EXPECT_EQ(context->CurrentExperienceId, std::optional<std::string>("exp-play"));
  EXPECT_EQ(context->language, std::optional<std::string>("en"));
  // Compared with the player and not with a fixed id, so the start world of the fixture may
  // change.
  EXPECT_EQ(context->CurrentWorld, player->CurrentWorld);
  EXPECT_EQ(context->launchType, "Menu");
}
