// Headless playthroughs of the fixture experience: clicks on bubbles, a fixed dt.
#include <gtest/gtest.h>

#include "content/storage/PathGuard.h"
#include "devices/DeviceSettings.h"
#include "devices/PCSettings.h"
#include "identity/Error.h"
#include "player/PlayerServices.h"
#include "player/PlayerFixture.h"

using namespace player_test;
using player::ExperienceScript;

TEST_F(PlayerTest, LaunchCreatesReachableWorldsAndEntersTheFirst) {
  Launch(LoadFixture("playthrough.json"));
  ASSERT_TRUE(exp->IsRunning());
  EXPECT_EQ(World(), "start");
  EXPECT_EQ(exp->loadingStatus, ExperienceScript::ExperienceLoadingStatus::LaunchExperience);
  std::vector<std::string> ids;
  for (auto& [id, w] : exp->WorldScripts) ids.push_back(id);
  // The order is part of the check. It is not alphabetical, so WorldScripts must keep the worlds
  // in sequence.
  EXPECT_EQ(ids, (std::vector<std::string>{"start", "b", "win", "lose"}));  // "unreachable" gets none
  EXPECT_FALSE(exp->State()->TopicStatus.contains("lonely"));
  // 36 characters is the length of a UUID in its usual text form with hyphens.
  EXPECT_EQ(exp->CurrentLaunchId->size(), 36u);
  EXPECT_EQ(exp->WorldStep, 0);
  EXPECT_TRUE(Visible("door-b"));
  EXPECT_TRUE(Visible("info-a"));
  EXPECT_FALSE(Visible("after-all"));
  EXPECT_FALSE(Visible("timed"));
  // The bubble is a sphere with a collider under the tag.
  EXPECT_NE(Tag("door-b")->bubble->GetComponent<engine::SphereCollider>(), nullptr);
  EXPECT_EQ(Tag("door-b")->transform().localScale().x, 1.0f);
  EXPECT_EQ(rec.events.front(), "referral");
  EXPECT_EQ(rec.events[1], "StartExperience");
  // There is no world to leave at launch, so a fixed name stands in the "from" position.
  EXPECT_EQ(rec.events[2], "ChangeWorld Start_Experience>start");
}

TEST_F(PlayerTest, ALaunchAskedToStartInVREntersItOnceTheFirstWorldIsIn) {
  for (const bool startInVR : {false, true}) {
    SCOPED_TRACE(startInVR ? "asked to start in VR" : "flat");
    // The host is shared by both passes, so its counter is cleared before each launch.
    host.enteredVR = 0;
    Launch(LoadFixture("playthrough.json"), startInVR);
    EXPECT_EQ(World(), "start");
    EXPECT_EQ(host.enteredVR, startInVR ? 1 : 0);
    Step(10);
    EXPECT_EQ(host.enteredVR, startInVR ? 1 : 0) << "once";
    engine::Destroy(exp->sceneObject());
    Step(2);
  }
}

TEST_F(PlayerTest, DoorsMoveBetweenWorldsAndRestoreState) {
  Launch(LoadFixture("playthrough.json"));
  Click("info-a");
  EXPECT_TRUE(exp->State()->CompletedTopics.contains("info-a"));
  Click("door-b");
  EXPECT_EQ(World(), "b");
  EXPECT_EQ(exp->LastWorld, "start");
  EXPECT_FALSE(exp->FindWorld("start")->sceneObject()->activeSelf());
  // Leaving switches the world off and drops it from LoadedWorlds, while its progress stays in
  // State(). That is what the return to it is rebuilt from.
  EXPECT_FALSE(exp->LoadedWorlds.contains("start"));
  EXPECT_FALSE(exp->IsChangingWorld);
  Step(2);
  Click("door-start");
  EXPECT_EQ(World(), "start");
  EXPECT_EQ(exp->WorldStep, 2);
  // Two worlds were seen although three were entered: coming back to "start" adds a step but no
  // discovery.
  EXPECT_EQ(exp->DiscoveredScenes, 2);
  // Rebuilt: tags come back visible from their saved state, the completed one stays completed.
  Step(3);
  EXPECT_TRUE(Visible("info-a"));
  EXPECT_TRUE(exp->State()->CompletedTopics.contains("info-a"));
  // This tag is visible after a launch without clicks, so seeing it hidden here shows that the
  // rebuild follows the saved state and not the document's starting state.
  EXPECT_FALSE(Visible("die-after"));
}

TEST_F(PlayerTest, AFailedWorldChangeDoesNotBlockTheNextOne) {
  Launch(LoadFixture("playthrough.json"));
  Click("door-missing");
  EXPECT_EQ(World(), "start");
  // The flag has to be cleared on the failing path as well as on success. The click on "door-b"
  // then shows that the next change goes through.
  EXPECT_FALSE(exp->IsChangingWorld);
  Click("door-b");
  EXPECT_EQ(World(), "b");
}

struct DependencyCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores, as GoogleTest requires.
  const char* name;
  std::vector<std::string> clicks;
  // Only the tags listed here are checked; one left out of both lists may be in either state.
  std::vector<std::string> visible, hidden;
};

class Dependencies : public PlayerTest, public ::testing::WithParamInterface<DependencyCase> {};

TEST_P(Dependencies, AppearAndDieAfterOthers) {
  Launch(LoadFixture("playthrough.json"));
  // Each click steps ten frames, so tags that depend on it can react before the next click. The
  // order and the repeats matter: "retry" once leaves "after-min2" hidden, and twice shows it.
  for (const auto& c : GetParam().clicks) Click(c);
  for (const auto& v : GetParam().visible) EXPECT_TRUE(Visible(v)) << v;
  for (const auto& h : GetParam().hidden) EXPECT_FALSE(Visible(h)) << h;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Dependencies,
    ::testing::Values(
        DependencyCase{"none", {}, {"die-after"}, {"after-all", "after-any", "after-min2"}},
        DependencyCase{"oneOfTwo", {"info-c"}, {"after-any"}, {"after-all"}},
        DependencyCase{"both", {"info-c", "info-a"}, {"after-all", "after-any"}, {"die-after"}},
        DependencyCase{"minimumOnce", {"retry"}, {}, {"after-min2"}},
        // A tag with retries counts again at each validation.
        DependencyCase{"minimumTwice", {"retry", "retry"}, {"after-min2"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, RetriesCompleteATagAtItsLastTryAndLoseItsStar) {
  Launch(LoadFixture("playthrough.json"));
  Click("retry");
  // The tag allows three tries. A validation before the last one leaves it open, and the third
  // completes it, still without a star.
  EXPECT_FALSE(exp->State()->CompletedTopics.contains("retry"));
  EXPECT_EQ(exp->WonStar, 0);  // a tag that needed a retry wins no star
  Click("retry");
  Click("retry");
  EXPECT_TRUE(exp->State()->CompletedTopics.contains("retry"));
  EXPECT_EQ(exp->WonStar, 0);
  // The document is not changed: a restart gives the star back.
  EXPECT_TRUE(document->Experience->Worlds->at(0)->Topics->at(5)->IsStarable);
  exp->Restart();
  Step(10);
  ASSERT_TRUE(exp->IsRunning());
  // The lost star is noted in the play's state and not in the document, so the fresh state of a
  // restart has no trace of it.
  EXPECT_FALSE(exp->State()->IsStarLost("retry"));
}

TEST_F(PlayerTest, TimersAppearAndDieInRealTime) {
  Launch(LoadFixture("playthrough.json"));
  EXPECT_TRUE(Visible("timed-die"));
  EXPECT_FALSE(Visible("timed"));
  // The result is not looked at because the next check covers it: if the frames run out first, the
  // tag is not among the dead ones.
  StepUntil([&] { return !Visible("timed-die"); }, 200);
  EXPECT_TRUE(exp->State()->DeadTopics.contains("timed-die"));
  Step(60);  // ~2.1 s in
  EXPECT_FALSE(Visible("timed"));
  Step(30);  // ~2.6 s
  EXPECT_TRUE(Visible("timed"));
  // DiesAt shorter than AppearsAt: it dies first and never appears.
  EXPECT_FALSE(Visible("dies-first"));
  // A tag that never appeared is still recorded as dead, which also keeps it from appearing when
  // its later start time comes.
  EXPECT_TRUE(exp->State()->DeadTopics.contains("dies-first"));
}

TEST_F(PlayerTest, LeavingAWorldStopsItsTimers) {
  Launch(LoadFixture("playthrough.json"));
  Click("door-b");
  // At about 60 frames a second this is some 3.3 s, past the roughly 2.6 s by which "timed" would
  // have appeared and past the death of "timed-die". Neither may be recorded, since their world
  // was left first.
  Step(200);
  EXPECT_FALSE(exp->State()->StartedTopics.contains("timed"));
  EXPECT_FALSE(exp->State()->DeadTopics.contains("timed-die"));
}

TEST_F(PlayerTest, StarsAndThreshold) {
  auto doc = LoadFixture("playthrough.json");
  doc->Experience->StarSuccessThreshold = 2;
  Launch(doc);
  // The total counts all stars that can be won, while success needs only the two set as threshold:
  // one from "info-a", the second from "door-b".
  EXPECT_EQ(exp->TotalStar, 4);
  Click("info-a");
  Click("info-a");  // a second validation wins nothing more
  EXPECT_EQ(exp->WonStar, 1);
  EXPECT_FALSE(exp->succeeded);
  Click("door-b");
  EXPECT_EQ(exp->WonStar, 2);
  EXPECT_TRUE(exp->succeeded);
  EXPECT_EQ(rec.Count("WinStar"), 2);
  // Success is reported once, at the moment the threshold is reached.
  EXPECT_EQ(rec.Count("Success"), 1);
}

TEST_F(PlayerTest, FinalWorldRequiredForStarSuccess) {
  auto doc = LoadFixture("playthrough.json");
  doc->Experience->StarSuccessThreshold = 1;
  doc->Experience->IsFinalSceneRequiredForSuccess = true;
  Launch(doc);
  Click("info-a");
  // The one star needed is already won here, but no final world has been entered. Both conditions
  // must hold, in whichever order they are met.
  EXPECT_FALSE(exp->succeeded);
  Click("door-b");  // "b" is final
  EXPECT_TRUE(exp->succeeded);
}

TEST_F(PlayerTest, SuccessThenFailureWorlds) {
  Launch(LoadFixture("playthrough.json"));
  Click("door-b");
  // Gives the tags of the new world a few frames to come in before one of them is clicked.
  Step(2);
  Click("door-win");
  EXPECT_TRUE(exp->succeeded);
  Step(2);
  Click("win-lose");
  EXPECT_EQ(World(), "lose");
  // The first outcome stands. Entering the losing world after a success neither sets the flag nor
  // sends the event, while the next test reaches that world without a success and fails.
  EXPECT_FALSE(exp->failed);  // no failure after a success
  EXPECT_EQ(rec.Count("Success"), 1);
  EXPECT_EQ(rec.Count("Failure"), 0);
}

TEST_F(PlayerTest, FailureWorld) {
  Launch(LoadFixture("playthrough.json"));
  Click("door-b");
  Step(2);
  Click("door-lose");
  EXPECT_TRUE(exp->failed);
  EXPECT_EQ(rec.Count("Failure"), 1);
}

TEST_F(PlayerTest, RestartKeepsTheDocumentAndLosesProgress) {
  Launch(LoadFixture("playthrough.json"));
  Click("info-a");
  Click("door-b");
  // Copied as a string, because the restart gives the play a new launch id.
  std::string oldLaunch = *exp->CurrentLaunchId;
  bus->RestartExperience();  // the restart button's request
  // The reset happens within the request itself, but the relaunch needs frames, hence the wait
  // that follows.
  EXPECT_FALSE(exp->IsRunning());
  ASSERT_TRUE(StepUntil([&] { return exp->IsRunning(); }, 200));
  Step(3);
  EXPECT_EQ(World(), "start");
  // The first world after a restart is step 1, while the very first launch of a script enters it
  // at step 0. Code that reads WorldStep cannot take 0 as the sign of a first world.
  EXPECT_EQ(exp->WorldStep, 1);
  EXPECT_NE(*exp->CurrentLaunchId, oldLaunch);
  EXPECT_EQ(exp->WonStar, 0);
  EXPECT_FALSE(exp->State()->CompletedTopics.contains("info-a"));
  // Compares pointers: the restarted play uses the same document object, not a copy.
  EXPECT_EQ(exp->CurrentExperienceData(), document);
  EXPECT_EQ(exp->CurrentExperienceId, "exp-play");
  EXPECT_TRUE(Visible("info-a"));
  EXPECT_EQ(rec.Count("CloseSession"), 1);
  // Stars come back: the same tag wins again.
  Click("info-a");
  EXPECT_EQ(exp->WonStar, 1);
}

TEST_F(PlayerTest, RestartIsRefusedBeforeTheExperienceStarts) {
  document = LoadFixture("playthrough.json");
  // Built by hand because Launch returns only once the experience runs, and this test needs the
  // moment before that.
  auto* o = engine::SceneObject::Create("Experience");
  exp = o->AddComponent<player::ExperienceScript>();
  exp->IsPlayingState = [] { return true; };
  exp->DownloaderFactory = [this](const std::string&, const std::string&, auto) {
    return std::make_unique<FakeDownloader>(document);
  };
  exp->CurrentExperienceId = "exp-play";
  // State exists some frames before ExperienceStarted is set. The restart is asked for in that
  // gap, and the launch must then finish as if nothing had happened.
  ASSERT_TRUE(StepUntil([&] { return exp->State() != nullptr; }, 100));
  ASSERT_FALSE(exp->ExperienceStarted);
  exp->Restart();
  EXPECT_TRUE(exp->ExperienceDownloadStarted);  // nothing was reset
  ASSERT_TRUE(StepUntil([&] { return exp->IsRunning(); }, 200));
}

struct UrlCase {
  const char* tag;
  bool online;
  int exits;
  std::vector<std::string> opened;
};

class UrlDoors : public PlayerTest, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(UrlDoors, OpenOrRunCommands) {
  Launch(LoadFixture("playthrough.json"));
  // Set after the launch, so being offline affects only the door's click.
  host.online = GetParam().online;
  Click(GetParam().tag);
  EXPECT_EQ(host.exits, GetParam().exits);
  EXPECT_EQ(rec.opened, GetParam().opened);
  // Leaving goes through the fake host, which resets the script, so the experience runs on exactly
  // when no exit was counted.
  EXPECT_EQ(exp->IsRunning(), GetParam().exits == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlDoors,
    ::testing::Values(UrlCase{"door-exit", true, 1, {}},  // the command word in any case
                      UrlCase{"door-vex", true, 1, {}},
                      UrlCase{"door-other-cmd", true, 0, {}},
                      UrlCase{"door-web", true, 0, {"https://example.org/more"}},
                      UrlCase{"door-file", true, 0, {}},      // only http and https reach the opener
                      UrlCase{"door-capital", true, 0, {}},   // "Command:" is no command, and no web address
                      UrlCase{"door-exit", false, 1, {}},     // leaving needs no network
                      UrlCase{"door-vex", false, 1, {}},
                      UrlCase{"door-web", false, 0, {}}));    // offline no web address opens

TEST_F(PlayerTest, ExitButtonAndBackThroughTheBus) {
  Launch(LoadFixture("playthrough.json"));
  // Stands in for the shell that answers the exit request. The subscription must stay in scope
  // until the request is made, as it ends with this variable.
  engine::ScopedSubscription exit = bus->OnExitExperience.Subscribe([&] {
    // The task may be dropped at the end of the handler, because the fake exit awaits nothing and
    // has finished its work by then.
    auto t = host.ExitExperienceAsync();
    (void)t;
  });
  bus->ExitExperience();
  Step(2);
  EXPECT_EQ(host.exits, 1);
  EXPECT_FALSE(exp->IsRunning());
  EXPECT_EQ(exp->State(), nullptr);
  EXPECT_EQ(exp->loadingStatus, ExperienceScript::ExperienceLoadingStatus::None);
  EXPECT_TRUE(exp->WorldScripts.empty());
  EXPECT_EQ(exp->transform().childCount(), 0);
  EXPECT_FALSE(exp->CurrentLaunchId.has_value());
  EXPECT_EQ(rec.Count("CloseSession"), 1);
  // A restart request after the exit is ignored.
  bus->RestartExperience();
  EXPECT_EQ(exp->State(), nullptr);
  // And the next launch plays again.
  host.playing = true;
  // A new launch needs both the shell's playing state and an experience id, so the two are set
  // again before stepping.
  exp->CurrentExperienceId = "exp-play";
  ASSERT_TRUE(StepUntil([&] { return exp->IsRunning(); }, 200));
  EXPECT_EQ(exp->WorldStep, 1);
}

TEST_F(PlayerTest, MissingDocumentShowsTheLaunchError) {
  document = nullptr;
  Launch(nullptr);
  EXPECT_FALSE(exp->IsRunning());
  // The failed download is reported to the user once, and no play state is left behind.
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(exp->State(), nullptr);
}

TEST_F(PlayerTest, DuplicateTagIdsEndTheLaunch) {
  auto doc = LoadFixture("playthrough.json");
  // Tag ids must be unique over the whole experience and not just within a world, since FindTopic
  // looks a tag up by its id alone. The same topic object is shared by two worlds here to break
  // that rule.
  auto& worlds = *doc->Experience->Worlds;
  worlds[1]->Topics->push_back(worlds[0]->Topics->at(1));  // "info-a" again in "b"
  Launch(doc);
  EXPECT_FALSE(exp->IsRunning());
  ASSERT_FALSE(host.errors.empty());
  EXPECT_EQ(host.errors[0], identity::Error::DuplicateTopicError().Message);
  EXPECT_EQ(host.details[0], identity::Error::DuplicateTopicError().MoreInformation);
}

TEST(UrlChecks, WebAddressesAndExperienceKeys) {
  struct C { const char* url; bool web; };
  // The scheme may be in any case but must be http or https, something must follow it, and a space
  // inside the address is refused.
  for (auto c : {C{"https://a.org/x", true}, C{"HTTP://a.org", true}, C{"http://", false}, C{"ftp://a.org", false},
                 C{"javascript:alert(1)", false}, C{"https://a.org/ x", false}, C{"file:///etc/passwd", false}})
    EXPECT_EQ(content::PathGuard::IsWebUrl(c.url), c.web) << c.url;
  EXPECT_TRUE(content::PathGuard::IsSafeExperienceKey("exp-1_a", false));
  EXPECT_FALSE(content::PathGuard::IsSafeExperienceKey("../etc", false));
  EXPECT_FALSE(content::PathGuard::IsSafeExperienceKey("", false));
  // The second argument allows an empty key and nothing more: a key with path steps is refused
  // with it as well.
  EXPECT_TRUE(content::PathGuard::IsSafeExperienceKey("", true));
  EXPECT_FALSE(content::PathGuard::IsSafeExperienceKey("en/../../x", true));
}

TEST_F(PlayerTest, TelemetryCallsInOrder) {
  auto doc = LoadFixture("playthrough.json");
  doc->Experience->StarSuccessThreshold = 1;
  Launch(doc);
  Click("door-b");  // a star, then the world change
  Step(2);
  Click("door-lose");
  // Taken before the restart, which closes this session under its id and then drops that id.
  const std::string launchId = *exp->CurrentLaunchId;
  exp->Restart();
  // The whole list is compared, so an extra event fails the test too. The star and the success
  // come before the world change that the same click causes. No frame is stepped after Restart, so
  // events of the relaunch are not in the list, and the losing world adds no "Failure" because the
  // play has already succeeded.
  std::vector<std::string> expected = {"referral", "StartExperience", "ChangeWorld Start_Experience>start",
                                       "TopicClick door-b", "WinStar door-b", "Success", "ChangeWorld start>b",
                                       "TopicClick door-lose", "ChangeWorld b>lose", "CloseSession " + launchId};
  EXPECT_EQ(rec.events, expected);
}

namespace {

// A registration asked only on headsets: a desktop launches without it, a device in VR asks.
TEST_F(PlayerTest, HeadsetOnlyRegistrationFollowsTheDevicesVRMode) {
  for (bool vr : {false, true}) {
    SCOPED_TRACE(vr ? "in VR" : "flat");
    // The profile is put in place before the script exists, so the launch sees the right mode from
    // its start.
    auto profile = std::make_unique<devices::WindowsDeviceSettings>("Test");
    profile->set_IsVR(vr);
    devices::DeviceSettings::SetCurrentForTests(std::move(profile));
    auto doc = LoadFixture("playthrough.json");
    doc->Experience->RegistrationMode = model::Experience::RegistrationModeEnum::Email;
    doc->Experience->RegistrationHeadsetOnly = true;
    document = doc;
    // Launch would wait for a running experience or an error, and the VR pass reaches neither
    // while the registration is being asked. WorldCreated is reached in both passes, so the test
    // waits for that.
    auto* o = engine::SceneObject::Create("Experience");
    exp = o->AddComponent<player::ExperienceScript>();
    exp->Host = &host;
    exp->Telemetry = &rec;
    exp->IsPlayingState = [this] { return host.playing; };
    exp->DownloaderFactory = [this](const std::string&, const std::string&, auto) {
      return std::make_unique<FakeDownloader>(document, mediaPaths);
    };
    host.player = exp;
    exp->CurrentExperienceId = "exp-play";
    exp->language = "en";
    ASSERT_TRUE(StepUntil([&] { return exp->WorldCreated; }, 600));
    Step(5);
    EXPECT_EQ(exp->IsRunning(), !vr);
    EXPECT_EQ(exp->RegistrationAsked, vr);
    engine::Destroy(o);
    Step(2);
    // Takes the test profile away once the script is gone, so later tests do not run with it.
    devices::DeviceSettings::ResetCurrent();
  }
}

}  // namespace
