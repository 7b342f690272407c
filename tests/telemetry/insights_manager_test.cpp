// Named events: every kind's name, the default properties, the player context and each kind's
// own properties in order; the time format; builder failures become exception telemetry.
#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <stdexcept>

#include "content/db/ExperienceMetadataLanguages.h"
#include "engine/core/Clock.h"
#include "model/Topic.h"
#include "model/TopicWorld.h"
#include "telemetry/InsightsManager.h"
#include "telemetry/TelemetryClient.h"
#include "telemetry/TelemetryHelper.h"

namespace {

using telemetry::EventTelemetry;
using telemetry::InsightsIdentity;
using telemetry::InsightsManager;
using telemetry::InsightsPlayerContext;
using D = InsightsManager::DataType;
using U = InsightsManager::UIEventType;
using DL = InsightsManager::DownloadEventType;
using E = InsightsManager::EditorEventType;
using Keys = std::vector<std::string>;

const Keys kDefaults = {"unity", "appVersion", "deviceModel", "deviceId"};
// Key lists are compared as whole vectors, so the order counts as much as the names: the three
// identity keys follow the four of kDefaults.
const Keys kSignedIn = {"unity", "appVersion", "deviceModel", "deviceId", "parentOrganizationId", "authenticatedDeviceId",
                        "authenticatedDeviceParentOrganizationId"};

// Takes the first list by value and appends to that copy, so kSignedIn and the context lists stay
// unchanged however often a test builds on them.
Keys Concat(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Fills an identity and a player context with recognisable values, so that a value in an event
// shows which field it came from, and hands both to InsightsManager as callbacks. A test changes
// the members and builds again to see another case. Exceptions reported by TelemetryClient end up
// in tracked.
class InsightsManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    identity.appVersion = "2.4.1";
    identity.deviceModel = "Quest 2";
    identity.deviceId = "dev-unique";
    identity.userId = "user-1";
    identity.parentOrganizationId = "org-1";
    identity.authenticatedDeviceId = "hmd-7";
    identity.authenticatedDeviceParentOrganizationId = "org-9";
    identity.gazeModeAvailable = true;
    identity.gazeEnabled = true;
    identity.selectedWorkspaceId = "ws-sel";
    player = InsightsPlayerContext{};
    player->hasDocument = true;
    player->groupName = "ws-doc";
    player->title = "Fire safety";
    player->programName = "Onboarding";
    player->registrationMode = "EmailName";
    player->CurrentExperienceId = "exp-1";
    player->CurrentLaunchId = "launch-1";
    player->language = "fr";
    player->CurrentWorld = "w2";
    player->LastWorld = "w1";
    player->WorldStep = 3;
    player->launchType = "Code";
    // The lambdas hold this and read the members at call time, so a change made in the middle of a
    // test shows in the next event built.
    InsightsManager::SetIdentitySource([this] { return identity; });
    InsightsManager::SetPlayerSource([this] { return player; });
    telemetry::TelemetryClient::SetExceptionSink([this](const std::string& type, const std::string& message) {
      std::lock_guard lock(m);
      tracked.push_back(type + ": " + message);
    });
  }
  void TearDown() override {
    // These hooks are static and outlast a test. The sources and the sink point into this fixture
    // and would dangle after it, and a clock fixed by one test would give the next one a stale
    // time.
    InsightsManager::Reset();
    telemetry::TelemetryClient::Reset();
    engine::Clock::Reset();
  }
  // An empty optional reads as a marker text. Where a test must know that a key is present and
  // holds null, it also asks Properties.Contains.
  static std::string Value(const EventTelemetry& e, const std::string& key) {
    return telemetry::TelemetryClient::GetProperty(e, key).value_or("<null>");
  }
  InsightsIdentity identity;
  std::optional<InsightsPlayerContext> player;
  std::mutex m;
  std::vector<std::string> tracked;
};

// The position in each list is the numeric value of the enumerator: WinStar is 0 and RegisterV2 is
// 18 in the playback list. Inserting or reordering kinds in an enumeration shifts the values after
// it and fails here, so a new kind goes into the list at the same position.
TEST_F(InsightsManagerTest, EveryKindIsNamedByItsPrefixAndMemberName) {
  const std::vector<std::string> playback = {"WinStar",       "TryRestartClick", "RestartClick",     "referral",
                                             "EnterVR",       "ExitVR",          "StartExperience",  "TopicClick",
                                             "QcmAnswerClick", "ChangeWorld",    "Success",          "Failure",
                                             "CloseSession",  "HeatMap",         "DropFail",         "DropSuccess",
                                             "StartPushingAudio", "DurationUpdate", "RegisterV2"};
  const std::vector<std::string> ui = {"AppLaunch",      "TryLogin",        "TrySSOLogin",     "Login",
                                       "LoginCode",      "LoginFailed",     "Logout",          "OpenSampleHome",
                                       "OpenDownloadPage", "LaunchSample",  "RefreshSample",   "LaunchExperience",
                                       "DeleteExperience", "GroupChosen",   "SettingsOpen",    "SettingsValidate",
                                       "RefreshList",    "BackExperience",  "BackLoading",     "EnableGazeMode",
                                       "DisableGazeMode"};
  // Success and Failure exist here and among the playback kinds; the prefix keeps them apart, as
  // Download_Success and Launch_Success.
  const std::vector<std::string> download = {"Success",  "Failure",           "Cancellation",          "Delete",
                                             "Start",    "AlreadyDownloaded", "NoSpaceLeft",           "LaunchingOfflineError",
                                             "FileRetrySuccess", "FileRetryFailure", "IncorrectFileSize"};
  const std::vector<std::string> editor = {
      "OpenEditor",    "Push",           "Update",          "UpdateMedia",     "Select",          "AddPic360World",
      "AddVideo360World", "AddVoidWorld", "DeleteWorldAttempt", "AddAudioTopic", "AddDoorTopic",  "AddInfoTopic",
      "AddMarkerTopic", "AddMicTopic",   "Add3DObjectTopic", "AddPicTopic",    "AddQuizTopic",    "AddSlideTopic",
      "AddSpecialTopic", "AddTextTopic", "AddVideoTopic",   "MoveTagPosition", "MoveTagRotation", "MoveTagScale",
      "DeleteTopicAttempt"};
  // The loops run over the names, not over the enumerations, and print the index on a mismatch,
  // since that is what identifies the kind.
  for (size_t v = 0; v < playback.size(); ++v)
    EXPECT_EQ(InsightsManager::GetEventName(static_cast<D>(v)), "Launch_" + playback[v]) << v;
  for (size_t v = 0; v < ui.size(); ++v) EXPECT_EQ(InsightsManager::GetEventName(static_cast<U>(v)), "UnityUI_" + ui[v]) << v;
  for (size_t v = 0; v < download.size(); ++v)
    EXPECT_EQ(InsightsManager::GetEventName(static_cast<DL>(v)), "Download_" + download[v]) << v;
  for (size_t v = 0; v < editor.size(); ++v)
    EXPECT_EQ(InsightsManager::GetEventName(static_cast<E>(v)), "Medium_" + editor[v]) << v;
  // Outside the enumeration: the value's digits.
  EXPECT_EQ(InsightsManager::GetEventName(static_cast<D>(42)), "Launch_42");
  // The sign is kept, so the value is printed as a signed number.
  EXPECT_EQ(InsightsManager::GetEventName(static_cast<E>(-3)), "Medium_-3");
}

// Builds each playback kind except HeatMap, which has a builder of its own, with the same
// arguments. A kind that has no use for the tag, the answer index, the data or the registration
// text must leave them out: CloseSession gets them all and adds no key to the context.
TEST_F(InsightsManagerTest, PlaybackEventsCarryTheContextAndTheirKindsProperties) {
  model::Topic tag(model::Topic::TopicTypeEnum::Image2D);
  tag.Id = "t5";
  // This shared block stands between the identity keys and the kind's own keys. Here it is filled
  // from the player context, except timeCalled, which comes from the clock, and isGaze, which
  // comes from the identity.
  const Keys context = {"timeCalled", "groupId", "experienceName", "experienceId", "lang", "launchId", "isGaze", "programName"};
  struct Case {
    D kind;
    Keys own;
    // Only a selection of values is checked, while own is the complete list of added keys.
    std::vector<std::pair<std::string, std::string>> values;
  };
  // The values show the source of each property: referrer is the player's launchType, worldId and
  // fromWorld are CurrentWorld and LastWorld, step is WorldStep, and registrationType is
  // registrationMode. For QcmAnswerClick, data is the answer index 0 and not the text d that
  // TopicClick receives.
  const std::vector<Case> cases = {
      {D::WinStar, {"topicId"}, {{"topicId", "t5"}}},
      {D::TryRestartClick, {}, {}},
      {D::RestartClick, {}, {}},
      {D::referral, {"referrer"}, {{"referrer", "Code"}}},
      {D::EnterVR, {}, {}},
      {D::ExitVR, {}, {}},
      {D::StartExperience, {}, {}},
      {D::TopicClick, {"worldId", "topicId", "topicType", "data"}, {{"worldId", "w2"}, {"topicType", "Image2D"}, {"data", "d"}}},
      {D::QcmAnswerClick, {"topicId", "data"}, {{"data", "0"}}},
      {D::ChangeWorld, {"worldId", "fromWorld", "step"}, {{"worldId", "w2"}, {"fromWorld", "w1"}, {"step", "3"}}},
      {D::Success, {"worldId"}, {{"worldId", "w2"}}},
      {D::Failure, {"worldId"}, {{"worldId", "w2"}}},
      {D::CloseSession, {}, {}},
      {D::DropFail, {"worldId", "topicId", "topicType", "data"}, {{"data", "d"}}},
      {D::DropSuccess, {"worldId", "topicId", "topicType", "data"}, {{"topicId", "t5"}}},
      {D::StartPushingAudio, {"worldId", "topicId", "topicType", "data"}, {{"data", "d"}}},
      {D::DurationUpdate, {}, {}},
      {D::RegisterV2, {"registrationData", "registrationType"}, {{"registrationData", "{\"a\":\"b\"}"}, {"registrationType", "EmailName"}}},
  };
  for (const auto& c : cases) {
    // Names the kind in a failure message, as every case runs through the same assertions.
    SCOPED_TRACE(InsightsManager::GetEventName(c.kind));
    // After the tag and the answer index come group, experience name, experience id, language and
    // launch id. These five are empty, so the player context supplies them. The last two arguments
    // are the data and the registration text.
    auto e = InsightsManager::BuildLaunchEvent(c.kind, &tag, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                               std::nullopt, std::string("d"), std::string("{\"a\":\"b\"}"));
    EXPECT_EQ(e.Name, InsightsManager::GetEventName(c.kind));
    // Vector equality also catches an extra key or a wrong order, which separate lookups would
    // miss.
    EXPECT_EQ(e.Properties.Keys(), Concat(Concat(kSignedIn, context), c.own));
    EXPECT_EQ(Value(e, "groupId"), "ws-doc");
    EXPECT_EQ(Value(e, "experienceName"), "Fire safety");
    EXPECT_EQ(Value(e, "experienceId"), "exp-1");
    EXPECT_EQ(Value(e, "lang"), "fr");
    EXPECT_EQ(Value(e, "launchId"), "launch-1");
    // Both gaze flags are on in the identity. The result is text with a capital letter, so a
    // comparison with a lower-case true would not match.
    EXPECT_EQ(Value(e, "isGaze"), "True");
    EXPECT_EQ(Value(e, "programName"), "Onboarding");
    for (const auto& [k, v] : c.values) EXPECT_EQ(Value(e, k), v) << k;
  }
}

// The identity feeds an event twice, as properties and as the UserId, AuthenticatedDeviceId and
// DeviceId fields, so both are checked.
TEST_F(InsightsManagerTest, DefaultPropertiesAndIds) {
  auto e = InsightsManager::NewEvent("X");
  EXPECT_EQ(e.Properties.Keys(), kSignedIn);
  EXPECT_EQ(Value(e, "unity"), "1");
  EXPECT_EQ(Value(e, "appVersion"), "2.4.1");
  EXPECT_EQ(Value(e, "deviceModel"), "Quest 2");
  EXPECT_EQ(Value(e, "deviceId"), "dev-unique");
  EXPECT_EQ(Value(e, "parentOrganizationId"), "org-1");
  EXPECT_EQ(Value(e, "authenticatedDeviceId"), "hmd-7");
  EXPECT_EQ(Value(e, "authenticatedDeviceParentOrganizationId"), "org-9");
  EXPECT_EQ(e.UserId, "user-1");
  EXPECT_EQ(e.AuthenticatedDeviceId, "hmd-7");
  EXPECT_EQ(e.DeviceId, "dev-unique");

  // No user, no registered device: the first four only.
  identity.userId.reset();
  identity.authenticatedDeviceId.reset();
  // An empty organization id is treated like a missing one: its key is left out rather than
  // written with an empty value.
  identity.authenticatedDeviceParentOrganizationId = "";
  auto anonymous = InsightsManager::NewEvent("X");
  // identity.parentOrganizationId still holds org-1 here, so that field alone does not bring its
  // key into the event.
  EXPECT_EQ(anonymous.Properties.Keys(), kDefaults);
  EXPECT_FALSE(anonymous.UserId);
  EXPECT_FALSE(anonymous.AuthenticatedDeviceId);

  // Exception telemetry gets the default properties too, built from the identity as it stands now,
  // hence the short list.
  auto ex = InsightsManager::NewExceptionTelemetry(std::runtime_error("boom"));
  EXPECT_EQ(ex.TypeName, "std::runtime_error");
  EXPECT_EQ(ex.Message, "boom");
  EXPECT_EQ(ex.Properties.Keys(), kDefaults);
}

TEST_F(InsightsManagerTest, TimesAreUtcWithSevenFractionDigits) {
  // Checks the shape alone, for a time taken from the running clock, whose value cannot be known
  // in advance.
  const std::regex iso(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{7}Z)");
  // 2024-03-05T14:07:09.1234567Z, and a whole second keeps its seven zeros.
  const std::int64_t at = 1709647629LL * 10'000'000 + 1'234'567;
  // TelemetryTime counts 100-nanosecond ticks since the Unix epoch. 1709647629 seconds is 14:07:09
  // UTC on 5 March 2024, and the remaining 1234567 ticks are 0.1234567 s. The LL suffix matters:
  // the product is about 1.7e16 and would overflow a 32-bit int.
  EXPECT_EQ(telemetry::TelemetryTime(at), "2024-03-05T14:07:09.1234567Z");
  EXPECT_EQ(telemetry::TelemetryTime(1709647629LL * 10'000'000), "2024-03-05T14:07:09.0000000Z");
  // 120 microseconds are 1200 ticks, padded on the left to seven digits: 0001200. Without the
  // leading zeros the fraction would read as 0.12 s.
  engine::Clock::Set([] { return std::chrono::system_clock::time_point(std::chrono::seconds(1709647629)) + std::chrono::microseconds(120); });
  auto e = InsightsManager::BuildLaunchEvent(D::StartExperience, nullptr, std::nullopt, {}, {}, {}, {}, {}, {}, {});
  EXPECT_EQ(Value(e, "timeCalled"), "2024-03-05T14:07:09.0001200Z");
  // The fixed time has to go before the next event is built, or the pattern would only be tried on
  // the same known value.
  engine::Clock::Reset();
  auto now = InsightsManager::BuildHeatMap({}, {}, {}, {}, {}, {});
  EXPECT_TRUE(std::regex_match(Value(now, "timeCalled"), iso)) << Value(now, "timeCalled");
}

TEST_F(InsightsManagerTest, PlaybackEdgeCases) {
  model::Topic tag(model::Topic::TopicTypeEnum::QCM);
  tag.Id = "quiz";
  // The first world of a launch comes from the start.
  for (std::optional<std::string> last : {std::optional<std::string>(), std::optional<std::string>("")}) {
    // A missing and an empty LastWorld both count as no previous world and give a fixed name in
    // place of an empty value.
    player->LastWorld = last;
    auto e = InsightsManager::BuildLaunchEvent(D::ChangeWorld, nullptr, {}, {}, {}, {}, {}, {}, {}, {});
    EXPECT_EQ(Value(e, "fromWorld"), "Start_Experience");
  }
  // No answer index: the key holds null.
  auto noIndex = InsightsManager::BuildLaunchEvent(D::QcmAnswerClick, &tag, std::nullopt, {}, {}, {}, {}, {}, {}, {});
  // Contains is needed beside Value, because the null marker alone does not prove that the key
  // exists. Index 0 in the table of the earlier test is a real answer and comes out as 0, so the
  // builder must look for an empty optional and not for zero.
  EXPECT_TRUE(noIndex.Properties.Contains("data"));
  EXPECT_EQ(Value(noIndex, "data"), "<null>");
  // A tag click without data has no data key; a failed drop always has one.
  auto click = InsightsManager::BuildLaunchEvent(D::TopicClick, &tag, {}, {}, {}, {}, {}, {}, {}, {});
  // TopicClick and DropFail have the same keys when data is given; a missing data argument is what
  // tells them apart.
  EXPECT_FALSE(click.Properties.Contains("data"));
  EXPECT_EQ(Value(click, "topicType"), "QCM");
  auto drop = InsightsManager::BuildLaunchEvent(D::DropFail, &tag, {}, {}, {}, {}, {}, {}, {}, {});
  EXPECT_TRUE(drop.Properties.Contains("data"));
  EXPECT_EQ(Value(drop, "data"), "<null>");
  // Arguments win over the player context; the program name never comes from an argument.
  auto close = InsightsManager::BuildLaunchEvent(D::CloseSession, nullptr, {}, std::string("g"), std::string("n"),
                                                 std::string("i"), std::string("en"), std::string("l"), {}, {});
  // Each of these arguments differs from the value set in SetUp, so a result taken from the player
  // context would be noticed.
  EXPECT_EQ(Value(close, "groupId"), "g");
  EXPECT_EQ(Value(close, "experienceName"), "n");
  EXPECT_EQ(Value(close, "experienceId"), "i");
  EXPECT_EQ(Value(close, "lang"), "en");
  EXPECT_EQ(Value(close, "launchId"), "l");
  EXPECT_EQ(Value(close, "programName"), "Onboarding");
  // Gaze unavailable: no key. No document: its fields are null.
  identity.gazeModeAvailable = false;
  // gazeEnabled is still true, so it is the availability flag that decides whether isGaze is
  // written. Clearing hasDocument goes with clearing the three fields that describe the document.
  player->hasDocument = false;
  player->groupName.reset();
  player->title.reset();
  player->programName.reset();
  auto bare = InsightsManager::BuildLaunchEvent(D::StartExperience, nullptr, {}, {}, {}, {}, {}, {}, {}, {});
  // isGaze is left out altogether, while programName keeps its key although the player has no
  // program name.
  EXPECT_FALSE(bare.Properties.Contains("isGaze"));
  EXPECT_EQ(Value(bare, "groupId"), "<null>");
  EXPECT_TRUE(bare.Properties.Contains("programName"));
}

// Interface events carry the default properties and the kind's own, with no timeCalled and no
// launch context.
TEST_F(InsightsManagerTest, InterfaceEvents) {
  struct Case {
    U kind;
    std::optional<std::string> login;
    Keys own;
  };
  const Keys experience = {"groupId", "experienceName", "experienceId"};
  // LoginCode is given a login and must not report it, while the same argument becomes a property
  // for Login, TryLogin, LoginFailed and Logout. GroupChosen reports the workspace only, and the
  // kinds about one experience add its name and id.
  const std::vector<Case> cases = {
      {U::AppLaunch, {}, {}},
      {U::Login, "ann", {"login"}},
      {U::TryLogin, "ann", {"login"}},
      {U::LoginFailed, "ann", {"login"}},
      {U::Logout, "Ann Smith", {"login"}},
      {U::LoginCode, "user-id", {}},
      {U::GroupChosen, {}, {"groupId"}},
      {U::LaunchSample, {}, experience},
      {U::RefreshSample, {}, experience},
      {U::LaunchExperience, {}, experience},
      {U::DeleteExperience, {}, experience},
      {U::BackExperience, {}, experience},
      {U::BackLoading, {}, experience},
      {U::SettingsValidate, {}, {}},
      {U::EnableGazeMode, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(InsightsManager::GetEventName(c.kind));
    auto e = InsightsManager::BuildUIEvent(c.kind, c.login);
    EXPECT_EQ(e.Properties.Keys(), Concat(kSignedIn, c.own));
    // The check for an empty list has to come first, as own[0] would be undefined without it.
    // c.login holds a value in each case that lists the login key.
    if (!c.own.empty() && c.own[0] == "login") {
      EXPECT_EQ(Value(e, "login"), *c.login);
    }
    if (!c.own.empty() && c.own[0] == "groupId") {
      // This is the workspace selected in the identity, not the group ws-doc of the player's
      // document.
      EXPECT_EQ(Value(e, "groupId"), "ws-sel");
    }
  }
  // No workspace selected: no groupId key.
  identity.selectedWorkspaceId.reset();
  EXPECT_EQ(InsightsManager::BuildUIEvent(U::BackExperience, {}).Properties.Keys(),
            Concat(kSignedIn, {"experienceName", "experienceId"}));
  // groupId was the only key of this kind, so nothing but the default properties is left.
  EXPECT_EQ(InsightsManager::BuildUIEvent(U::GroupChosen, {}).Properties.Keys(), kSignedIn);
}

TEST_F(InsightsManagerTest, DownloadEvents) {
  const Keys context = {"timeCalled", "experienceName", "experienceId", "groupId", "operationId"};
  // One set of arguments serves all kinds, so each must pick its own. FileRetryFailure, for
  // example, reports filePath and leaves out numberRetry although both are set.
  InsightsManager::DownloadEventArgs a;
  a.workspaceId = "ws-arg";
  a.downloadSessionId = "session";
  // More than a 32-bit integer can hold, so the size has to stay 64-bit all the way into the text.
  a.downloadedSizeInBytes = 5'000'000'000;
  a.mediaCount = 4;
  a.alreadyDownloadedSizeInBytes = 10;
  a.alreadyDownloadedMediaCount = 2;
  a.expectedDownloadSizeInBytes = 99;
  a.downloadTimeInSec = 12.5;
  a.expectedMediaCount = 6;
  a.errorMessage = "no route";
  a.filePath = "media/a.jpg";
  a.numberRetry = 3;
  a.fileId = "f1";
  a.expectedFileSizeInKb = 120;
  // A negative size is passed on as it is, neither clamped nor left out.
  a.fileSizeInKb = -1;
  a.resourceType = "Image";
  struct Case {
    DL kind;
    // The pairs stand in the expected order; the loop below takes the keys from them to compare
    // the whole list.
    std::vector<std::pair<std::string, std::string>> own;
  };
  // All eleven download kinds. Keys are compared exactly, and one of the Start keys,
  // AlreadyDownloadedMediaCount, begins with a capital letter unlike its neighbours. Success and
  // Cancellation report the same three figures; Failure puts the error message before the time.
  const std::vector<Case> cases = {
      {DL::Success, {{"downloadedSizeInBytes", "5000000000"}, {"mediaCount", "4"}, {"downloadTimeInSec", "12.5"}}},
      {DL::Cancellation, {{"downloadedSizeInBytes", "5000000000"}, {"mediaCount", "4"}, {"downloadTimeInSec", "12.5"}}},
      {DL::Failure,
       {{"downloadedSizeInBytes", "5000000000"}, {"mediaCount", "4"}, {"errorMessage", "no route"}, {"downloadTimeInSec", "12.5"}}},
      {DL::Delete, {{"alreadyDownloadedSizeInBytes", "10"}}},
      {DL::Start,
       {{"alreadyDownloadedSizeInBytes", "10"},
        {"AlreadyDownloadedMediaCount", "2"},
        {"expectedDownloadSizeInBytes", "99"},
        {"expectedMediaCount", "6"}}},
      {DL::FileRetrySuccess, {{"filePath", "media/a.jpg"}, {"numberRetry", "3"}}},
      {DL::FileRetryFailure, {{"filePath", "media/a.jpg"}}},
      {DL::IncorrectFileSize, {{"fileId", "f1"}, {"expectedFileSizeInKb", "120"}, {"fileSizeInKb", "-1"}, {"resourceType", "Image"}}},
      {DL::AlreadyDownloaded, {}},
      {DL::NoSpaceLeft, {}},
      {DL::LaunchingOfflineError, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(InsightsManager::GetEventName(c.kind));
    auto e = InsightsManager::BuildDownloadEvent(c.kind, a);
    Keys own;
    for (const auto& [k, v] : c.own) own.push_back(k);
    EXPECT_EQ(e.Properties.Keys(), Concat(Concat(kSignedIn, context), own));
    // The workspace argument wins over the player's ws-doc and the identity's ws-sel. operationId
    // is the download session id under another name.
    EXPECT_EQ(Value(e, "groupId"), "ws-arg");
    EXPECT_EQ(Value(e, "operationId"), "session");
    EXPECT_EQ(Value(e, "experienceName"), "Fire safety");
    EXPECT_EQ(Value(e, "experienceId"), "exp-1");  // no argument: the player's
    for (const auto& [k, v] : c.own) EXPECT_EQ(Value(e, k), v) << k;
  }
}

TEST_F(InsightsManagerTest, HeatMapAndEditorEvents) {
  // Each point is x, y and its value, in that order, and becomes one object in a compact JSON
  // array. The strings after the points are group, experience name, experience id, launch id and
  // world id.
  auto heat = InsightsManager::BuildHeatMap({{1, 2, 3}, {4, 0, 1}}, std::string("g"), std::string("n"), std::string("i"),
                                            std::string("l"), std::string("w"));
  EXPECT_EQ(heat.Name, "Launch_HeatMap");
  // Unlike the other playback events, a heat map has no lang, isGaze or programName.
  EXPECT_EQ(heat.Properties.Keys(), Concat(kSignedIn, {"timeCalled", "groupId", "experienceName", "experienceId", "launchId",
                                                       "worldId", "heatmap", "sampling"}));
  EXPECT_EQ(Value(heat, "heatmap"), R"([{"x":1,"y":2,"value":3},{"x":4,"y":0,"value":1}])");
  // The sampling value is not an argument; the builder supplies it.
  EXPECT_EQ(Value(heat, "sampling"), "15");
  EXPECT_EQ(Value(heat, "worldId"), "w");

  model::TopicWorld world(model::TopicWorld::WorldTypeEnum::Pic360);
  world.Id = "w9";
  model::Topic tag(model::Topic::TopicTypeEnum::Marker);
  tag.Id = "t9";
  // Starts like the playback context, but an editor event has no isGaze or programName, though
  // gaze is available in this identity.
  const Keys context = {"timeCalled", "groupId", "experienceName", "experienceId", "lang", "launchId"};
  struct Case {
    E kind;
    Keys own;
  };
  // Three groups, all built with the same world and tag. The first reports neither, not even for
  // DeleteWorldAttempt. Additions report the two ids. Updates, selections, moves and
  // DeleteTopicAttempt also report the types, each right after its id.
  const std::vector<Case> cases = {
      {E::OpenEditor, {}},
      {E::Push, {}},
      {E::DeleteWorldAttempt, {}},
      {E::AddPic360World, {"worldId", "topicId"}},
      {E::AddVoidWorld, {"worldId", "topicId"}},
      {E::AddAudioTopic, {"worldId", "topicId"}},
      {E::AddVideoTopic, {"worldId", "topicId"}},
      {E::Update, {"worldId", "worldType", "topicId", "topicType"}},
      {E::UpdateMedia, {"worldId", "worldType", "topicId", "topicType"}},
      {E::Select, {"worldId", "worldType", "topicId", "topicType"}},
      {E::MoveTagPosition, {"worldId", "worldType", "topicId", "topicType"}},
      {E::MoveTagRotation, {"worldId", "worldType", "topicId", "topicType"}},
      {E::MoveTagScale, {"worldId", "worldType", "topicId", "topicType"}},
      {E::DeleteTopicAttempt, {"worldId", "worldType", "topicId", "topicType"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(InsightsManager::GetEventName(c.kind));
    auto e = InsightsManager::BuildEditorEvent(c.kind, &world, &tag);
    EXPECT_EQ(e.Properties.Keys(), Concat(Concat(kSignedIn, context), c.own));
  }
  auto select = InsightsManager::BuildEditorEvent(E::Select, &world, &tag);
  // Types are reported as names, not as numbers.
  EXPECT_EQ(Value(select, "worldType"), "Pic360");
  EXPECT_EQ(Value(select, "topicType"), "Marker");
  // A scene selected without a tag.
  EXPECT_EQ(InsightsManager::BuildEditorEvent(E::Select, &world, nullptr).Properties.Keys(),
            Concat(Concat(kSignedIn, context), {"worldId", "worldType"}));
}

// Describes the deletion from the stored record alone: workspace, id and size come from the entry,
// because no document is open to supply them.
TEST_F(InsightsManagerTest, DeleteDownloadEventOfAStoredExperience) {
  content::ExperienceMetadataLanguages entry;
  entry.Metadata.ExperienceId = "stored";
  entry.Metadata.GroupName = "ws-stored";
  auto lang = content::ExperienceLanguage::GetNewLanguage("stored", "en", true);
  lang.LocalSize = 700;
  entry.Languages = {lang};
  InsightsManager::DownloadEventArgs a;
  a.workspaceId = entry.Metadata.GroupName;
  // An empty session id is a value, not a missing one, so operationId comes out empty and not
  // null.
  a.downloadSessionId = std::string();
  a.alreadyDownloadedSizeInBytes = entry.GetTotalLocalSize();
  a.experienceId = entry.Metadata.ExperienceId;
  player.reset();
  // A download event needs a player context even if it is empty; with none at all the builder
  // throws, as the next test shows.
  player = InsightsPlayerContext{};  // a player holding no document
  auto e = InsightsManager::BuildDownloadEvent(DL::Delete, a);
  EXPECT_EQ(Value(e, "operationId"), "");
  EXPECT_EQ(Value(e, "experienceName"), "<null>");
  EXPECT_EQ(Value(e, "experienceId"), "stored");
  EXPECT_EQ(Value(e, "groupId"), "ws-stored");
  // Both sides take the total from the entry, so the test does not depend on how that total is
  // made up.
  EXPECT_EQ(Value(e, "alreadyDownloadedSizeInBytes"), std::to_string(entry.GetTotalLocalSize()));
}

// Goes through the sending methods, where the tests above call the builders directly. An exception
// in a builder has to end in the sink, so that telemetry does not interrupt the caller.
TEST_F(InsightsManagerTest, AFailingBuilderBecomesExceptionTelemetryAndNeverReachesTheCaller) {
  // No player before the first frame; a tag kind without its tag; registration without a document.
  player.reset();
  // The three calls without a player give entries 0 to 2 of tracked, the two after them entries 3
  // and 4.
  EXPECT_NO_THROW(InsightsManager::LaunchEvent(D::StartExperience));
  EXPECT_NO_THROW(InsightsManager::DownloadEvent(DL::Start, {}));
  EXPECT_NO_THROW(InsightsManager::EditorEvent(E::Push));
  player = InsightsPlayerContext{};
  // The context now exists but is empty, so these two get past the player check and fail on their
  // own needs: the tag for WinStar and the document for RegisterV2.
  EXPECT_NO_THROW(InsightsManager::LaunchEvent(D::WinStar, nullptr));
  EXPECT_NO_THROW(InsightsManager::LaunchEvent(D::RegisterV2));
  // Interface events outside an experience and heat maps need no player.
  player.reset();
  EXPECT_NO_THROW(InsightsManager::UIEvent(U::AppLaunch));
  EXPECT_NO_THROW(InsightsManager::SendHeatMap({}, {}, {}, {}, {}, {}));
  std::lock_guard lock(m);
  // Stops the test on a mismatch, because the lines below index into tracked. A count of five also
  // shows that the interface event and the heat map added nothing.
  ASSERT_EQ(tracked.size(), 5u);
  EXPECT_EQ(tracked[0], "std::logic_error: No experience player to describe the event");
  EXPECT_EQ(tracked[3], "std::invalid_argument: A WinStar event needs its tag");
  EXPECT_EQ(tracked[4], "std::logic_error: A registration event needs the current experience");
}

// Plain mappings that need no identity, player or fixture: each listed tag or world type is paired
// with the editor kind that reports its creation.
TEST(TelemetryHelperTest, CreationKindsOfTagsAndWorlds) {
  using T = model::Topic::TopicTypeEnum;
  using W = model::TopicWorld::WorldTypeEnum;
  const std::vector<std::pair<T, E>> tags = {
      {T::Door, E::AddDoorTopic},     {T::Info, E::AddInfoTopic},       {T::Image2D, E::AddPicTopic},
      {T::Video2D, E::AddVideoTopic}, {T::Slides2D, E::AddSlideTopic},  {T::Object3D, E::Add3DObjectTopic},
      {T::QCM, E::AddQuizTopic},      {T::Mic, E::AddMicTopic},         {T::Audio, E::AddAudioTopic},
      {T::Text, E::AddTextTopic},     {T::Marker, E::AddMarkerTopic},   {T::Special, E::AddSpecialTopic}};
  for (auto [t, e] : tags) EXPECT_EQ(telemetry::TelemetryHelper::GetAddTopicEventType(t), e);
  EXPECT_EQ(telemetry::TelemetryHelper::GetAddWorldEventType(W::Void), E::AddVoidWorld);
  EXPECT_EQ(telemetry::TelemetryHelper::GetAddWorldEventType(W::Pic360), E::AddPic360World);
  EXPECT_EQ(telemetry::TelemetryHelper::GetAddWorldEventType(W::Video360), E::AddVideo360World);
  try {
    // 12 stands for no known tag type and must throw rather than fall back to some default kind.
    // ADD_FAILURE is reached only when nothing was thrown.
    telemetry::TelemetryHelper::GetAddTopicEventType(static_cast<T>(12));
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    // Compares the text; EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ(e.what(), "Unknown topic type");
  }
  try {
    telemetry::TelemetryHelper::GetAddWorldEventType(static_cast<W>(3));
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unknown world type");
  }
}

}  // namespace
