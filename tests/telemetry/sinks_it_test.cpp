// The three senders against the fake web service: a headless playthrough stored offline and
// delivered once online, partial batch answers, statements the record store refuses, and stored
// statements that keep going to their own learner's store.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "app/SubsystemWiring.h"
#include "common/Config.h"
#include "common/PlayerSettings.h"
#include "content/StorageFixture.h"
#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/platform/DataFolder.h"
#include "engine/platform/SecretStore.h"
#include "identity/Identity.h"
#include "identity/IdentityEvents.h"
#include "identity/net/HttpClientHelpers.h"
#include "player/PlayerFixture.h"
#include "support/FakeWebService.h"
#include "telemetry/AppInsights.h"
#include "telemetry/ErrorManager.h"
#include "telemetry/HeatMap.h"
#include "telemetry/InsightsManager.h"
#include "telemetry/RealTimeTelemetry.h"
#include "telemetry/TelemetryClient.h"
#include "telemetry/TelemetryTables.h"
#include "telemetry/xApi.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::FakeWebService;

// Each value is used twice: SetUp registers a record store under it, and SignIn puts the same
// value into the learner's context. The two uses must stay equal, or the store would see a caller
// it does not know.
constexpr const char* kAnnAuth = "Basic YW5uOnB3";
constexpr const char* kBobAuth = "Basic Ym9iOnB3";

// Joins the real sinks, tables and event wiring to a fake service and a database made per test. A
// test steers it through two members, online and user, which the installed callbacks read at the
// time of the call. Tests that need no player skip Launch and give InsightsManager a player
// context of their own instead.
class SinksIntegrationTest : public content_test::DatabaseFixture {
 protected:
  // The database comes first, since the tables live in it. The endpoints, settings and store list
  // follow, and the sinks are installed last, so that no event can reach them before their
  // addresses point at the fake service.
  void SetUp() override {
    DatabaseFixture::SetUp();
    // The fake service is the production web service.
    app::PlayerSettings::SetEndpoints({web.base(), "https://dev.example", "https://shadow.example", "http://local.example"});
    auto s = app::PlayerSettings::Defaults();
    s.set_Host(web.base());
    app::Config::set_settings(s);
    telemetry::AppInsightsSettings::Set({web.base(), "6b1f3c2e-8d4a-4f7b-9e21-0c5d7a9b3f10", "2a7e9d41-5c3b-4e8f-a612-7f0b4d2c9e85"});
    // The check reads the flag anew on each call, so a test goes offline or online by assigning to
    // online, with nothing to reinstall.
    telemetry::TelemetryStore::SetOnlineCheck([this] { return online.load(); });
    web.telemetry().AddRecordStore("ann", kAnnAuth);
    web.telemetry().AddRecordStore("bob", kBobAuth);
    // The identity callback returns whatever user holds at that moment. Assigning a new identity
    // is therefore a sign-in, and resetting the pointer is a sign-out.
    identity::IdentityEvents::SetShellView({[this] { return user; }, [this] { return online.load(); }, {}, {}});
    wiring = std::make_unique<app::SubsystemWiring>();
    app::SubsystemWiring::InstallSinks();
  }
  // Settle runs first, while the sinks, the database and the fake service still exist, because
  // pending sends use all three. The static settings are reset after that, so the next test starts
  // from its own SetUp, and the base fixture goes last because the tables are needed up to then.
  void TearDown() override {
    Settle();
    // The player holds a plain pointer to the playback member of this fixture, so it is cut before
    // that member goes away. exp is null in tests that never call Launch.
    if (exp) exp->Telemetry = nullptr;
    wiring.reset();
    identity::IdentityEvents::Reset();
    telemetry::TelemetryClient::Reset();
    telemetry::AppInsightsSettings::Reset();
    telemetry::GazeHeatMaps::Reset();
    telemetry::ErrorManager::WaitForPendingReports(10s);
    app::Config::Reset();
    app::PlayerSettings::ResetEndpoints();
    DatabaseFixture::TearDown();
  }
  // Runs the work queued for the main thread, then waits for each table's background work, up to
  // 20 seconds a table. Tests call it before they count rows or requests, since raising an event
  // does not mean that its row is written or its request answered.
  void Settle() {
    engine::MainThread::RunPending();
    db->AppInsightsTable().WaitForPendingWork(20s);
    db->RealTimeTable().WaitForPendingWork(20s);
    db->LMSReportingTable().WaitForPendingWork(20s);
  }
  void SignIn(const std::string& id, const std::string& store) {
    user = std::make_shared<identity::UserIdentity>();
    user->Id = id;
    user->xApiContext = json::parse(R"({"endpoint":")" + web.Url("/xapi/" + store + "/") + R"(","auth":")" +
                                    (store == "ann" ? kAnnAuth : kBobAuth) +
                                    R"(","actor":{"mbox":"mailto:)" + id + R"(@example.org","name":")" + id +
                                    R"("},"registration":"8f2c5a1e-3b4d-4c6e-9f70-1a2b3c4d5e6f",)"
                                    R"("activityId":"https://lms.example/activities/tour"})");
  }
  // The headless player around a fixture, its playback events going to telemetry.
  void Launch(std::shared_ptr<model::ExperienceEssentials> doc) {
    // Kept in the fixture because the downloader factory below reads it when the player asks for a
    // download, and because tests look up topics in it afterwards.
    document = doc;
    auto* floor = engine::SceneObject::Create("Floor");
    auto* circleObject = engine::SceneObject::Create("StarCircle", &floor->transform());
    circleObject->tag = "Star Circle";
    circleObject->AddComponent<player::StarCircleScript>();
    auto* o = engine::SceneObject::Create("Experience");
    exp = o->AddComponent<player::ExperienceScript>();
    exp->ExperienceControlMessageBus = std::make_shared<player::ExperienceControlMessageBus>();
    // Host and Telemetry are plain pointers to fixture members; the player does not own them.
    exp->Host = &host;
    exp->Telemetry = &playback;
    exp->IsPlayingState = [this] { return host.playing; };
    // Both string arguments are ignored: whatever the player asks for, it receives the fixture
    // document.
    exp->DownloaderFactory = [this](const std::string&, const std::string&, auto) {
      return std::make_unique<player_test::FakeDownloader>(document);
    };
    host.player = exp;
    app::Config::experienceScript = exp;
    // Dereferences the optional Id, so a fixture document must have one.
    exp->CurrentExperienceId = *doc->Experience->Id;
    exp->language = "en";
    // Steps frame by frame, for at most 600 steps, until the player runs or reports an error.
    // Stopping on an error as well keeps a failed load from using up the whole allowance.
    ASSERT_TRUE(StepUntil([&] { return exp->IsRunning() || exp->LastError.has_value(); }, 600));
    Step(3);
  }
  // Calls the bubble's click handler directly, so neither the camera nor a raycast decides what is
  // hit. The topic must have a live bubble, which means its world must be the one on show. The
  // assertion leaves only this helper, not the calling test. The ten steps afterwards let the
  // click take effect before the next action.
  void Click(const std::string& id) {
    auto* t = exp->FindTopic(id);
    ASSERT_TRUE(t && t->bubble.alive()) << id;
    engine::PointerEventData data;
    t->bubble->GetComponent<player::BubbleClick>()->OnPointerClick(data);
    Step(10);
  }
  // The camera looking at the sky for a while.
  void Look(const engine::Vector3& forward, int frames) {
    for (int i = 0; i < frames; ++i) telemetry::GazeHeatMaps::OnCameraFrame(forward);
  }
  // Reads up to 100000 rows in table order and parses each one. A row that is not JSON throws
  // here, which fails the test.
  template <class Table>
  static std::vector<json> Stored(Table& table) {
    std::vector<json> out;
    for (const auto& r : table.GetElements(100000)) out.push_back(json::parse(r.SerializedEvent));
    return out;
  }

  // Declared first and so destroyed last among these members: the service outlives the wiring and
  // the playback object that lead to it.
  FakeWebService web;
  // Atomic because sends run on pool tasks and may read the flag while the test thread changes it.
  std::atomic<bool> online{true};
  std::shared_ptr<identity::UserIdentity> user;
  std::unique_ptr<app::SubsystemWiring> wiring;
  app::PlaybackTelemetry playback;
  std::shared_ptr<model::ExperienceEssentials> document;
  player_test::FakeHost host;
  // Not owned: the component belongs to its scene object. Null until Launch has run.
  player::ExperienceScript* exp = nullptr;
};

// Gives the names in list order, so callers can compare a whole sequence at once. Each envelope
// must have the path data, baseData, name: the elements are const, and looking up a missing key in
// a const JSON object is undefined.
std::vector<std::string> EnvelopeNames(const std::vector<json>& envelopes) {
  std::vector<std::string> out;
  for (const auto& e : envelopes) out.push_back(e["data"]["baseData"]["name"]);
  return out;
}

TEST_F(SinksIntegrationTest, AnOfflinePlaythroughIsDeliveredWholeOnceOnline) {
  SignIn("ann", "ann");
  // Set before Launch, because the launch itself raises events, the referral among them, and these
  // have to be stored too.
  online = false;
  Launch(player_test::LoadFixture("playthrough.json"));
  // Gaze is collected per world, so these twelve frames must come before the click on "door-b"
  // leaves the start world. The six upward frames further down belong to world "b".
  Look({0, 0, 1}, 12);
  Click("info-a");  // a star
  Click("door-b");  // a star, then the world "b"
  Look({0, 1, 0}, 6);
  Step(620);  // past ten seconds of play: one duration update
  Click("door-win");
  auto exit = host.ExitExperienceAsync();
  Step(3);
  Settle();

  // Everything is stored as built, in the order it happened.
  const auto ai = Stored(db->AppInsightsTable());
  const auto rt = Stored(db->RealTimeTable());
  const auto xapi = Stored(db->LMSReportingTable());
  EXPECT_EQ(EnvelopeNames(ai),
            (std::vector<std::string>{"Launch_referral", "Launch_StartExperience", "Launch_ChangeWorld", "Launch_TopicClick",
                                      "Launch_WinStar", "Launch_TopicClick", "Launch_WinStar", "Launch_HeatMap",
                                      "Launch_ChangeWorld", "Launch_DurationUpdate", "Launch_TopicClick", "Launch_HeatMap",
                                      "Launch_ChangeWorld", "Launch_Success", "Launch_HeatMap", "Launch_CloseSession"}));
  std::vector<std::string> rtNames;
  for (const auto& e : rt) rtNames.push_back(e["EventName"]);
  // Fourteen names against sixteen envelopes: the referral and the duration update go to
  // Application Insights only. The remaining events keep the same order in both tables.
  EXPECT_EQ(rtNames, (std::vector<std::string>{"Launch_StartExperience", "Launch_ChangeWorld", "Launch_TopicClick",
                                               "Launch_WinStar", "Launch_TopicClick", "Launch_WinStar", "Launch_HeatMap",
                                               "Launch_ChangeWorld", "Launch_TopicClick", "Launch_HeatMap",
                                               "Launch_ChangeWorld", "Launch_Success", "Launch_HeatMap",
                                               "Launch_CloseSession"}));
  std::vector<std::string> verbs;
  for (const auto& row : xapi) verbs.push_back(row["statement"]["verb"]["display"]["en-US"]);
  // Only some events become statements. The start gives "attended", the two stars give one
  // "scored" each, and the duration update has a verb of its own. Topic clicks, world changes and
  // heat maps leave no statement.
  EXPECT_EQ(verbs, (std::vector<std::string>{"attended", "scored", "scored", "durationupdate", "passed", "completed"}));
  // The heat map of the start world: the twelve frames at the horizon ahead, two samples.
  EXPECT_EQ(rt[6]["EventData"]["worldId"], "start");
  // The heat map is JSON text inside the JSON event, so it needs a second parse. Comparing parsed
  // values keeps key order and spacing out of the result.
  EXPECT_EQ(json::parse(rt[6]["EventData"]["heatmap"].get<std::string>()), json::parse(R"([{"x":22,"y":7,"value":2}])"));
  // Two stars won out of four: raw 2 divided by max 4 gives scaled 0.5.
  EXPECT_EQ(xapi.back()["statement"]["result"]["score"], json::parse(R"({"scaled":0.5,"raw":2.0,"min":0.0,"max":4.0})"));
  EXPECT_TRUE(web.Requests().empty());

  // Online: one pass per table delivers every item exactly as built.
  online = true;
  EXPECT_FALSE(db->LMSReportingTable().SendRemainingElements().failed);
  EXPECT_FALSE(db->RealTimeTable().SendRemainingElements().failed);
  EXPECT_FALSE(db->AppInsightsTable().SendRemainingElements().failed);
  std::vector<json> statements;
  // A stored row wraps its statement, so only the inner object is compared with what the record
  // store received.
  for (const auto& row : xapi) statements.push_back(row["statement"]);
  EXPECT_EQ(web.telemetry().Statements("ann"), statements);
  EXPECT_EQ(web.telemetry().RealTimeEvents(), rt);
  EXPECT_EQ(web.telemetry().Envelopes(), ai);
  EXPECT_TRUE(web.telemetry().Refusals().empty()) << web.telemetry().Refusals().front();
  EXPECT_EQ(db->AppInsightsTable().GetElementsCount() + db->RealTimeTable().GetElementsCount() +
                db->LMSReportingTable().GetElementsCount(),
            0);
  // Nothing twice: another round of passes sends nothing.
  const size_t requests = web.Requests().size();
  db->LMSReportingTable().SendRemainingElements();
  db->RealTimeTable().SendRemainingElements();
  db->AppInsightsTable().SendRemainingElements();
  EXPECT_EQ(web.Requests().size(), requests);
}

TEST_F(SinksIntegrationTest, OnlineEachItemGoesAtOnceToItsEndpoint) {
  SignIn("ann", "ann");
  Launch(player_test::LoadFixture("playthrough.json"));
  Settle();
  // Direct sends: one request per item (each on its own pool task, so in any order), nothing stored.
  auto names = EnvelopeNames(web.telemetry().Envelopes());
  // Sorted because the arrival order of separate sends is not fixed. The expected list is in plain
  // character order, which puts the capitals of ChangeWorld and StartExperience before the small r
  // of referral.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Launch_ChangeWorld", "Launch_StartExperience", "Launch_referral"}));
  // Two requests for three envelopes, since the referral has no real-time event. Of the three
  // events only the start makes a statement, hence the single one below.
  EXPECT_EQ(web.RequestsTo("/api/telemetry/track").size(), 2u);
  EXPECT_EQ(web.telemetry().Statements("ann").size(), 1u);
  auto requests = web.RequestsTo("/xapi/ann/statements");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("X-Experience-API-Version"), std::optional<std::string>("1.0.3"));
  EXPECT_EQ(requests[0].Header("Authorization"), std::optional<std::string>(kAnnAuth));
  EXPECT_EQ(db->AppInsightsTable().GetElementsCount() + db->RealTimeTable().GetElementsCount() +
                db->LMSReportingTable().GetElementsCount(),
            0);
}

// The kinds the player raises from its tags, through the shell's mapping: each reaches the
// tables under its name with the properties of its kind.
TEST_F(SinksIntegrationTest, DropAndAudioEventsReachTheTablesWithTheirProperties) {
  online = false;
  Launch(player_test::LoadFixture("playthrough.json"));
  const model::Topic* tag = nullptr;
  // The pointer found here points into the document, which the fixture member keeps alive for the
  // rest of the test.
  for (const auto& w : *document->Experience->Worlds)
    for (const auto& t : *w->Topics)
      if (t->Id == "info-a") tag = t.get();
  ASSERT_TRUE(tag);
  // Calls go through the interface the player itself uses, so the shell's mapping is covered
  // without acting out a drop or a recording.
  player::IPlaybackTelemetry& seam = *exp->Telemetry;
  seam.DropSuccess(*tag, std::string("door-b"));
  seam.DropFail(*tag, std::nullopt);
  seam.StartPushingAudio(*tag, "6f1c2d3e-0000-4000-8000-000000000001");
  Settle();

  struct Case {
    const char* name;
    json data;
  };
  // The second entry's nullptr becomes JSON null, the value expected for the drop made with
  // std::nullopt.
  const std::vector<Case> cases = {{"Launch_DropSuccess", "door-b"},
                                   {"Launch_DropFail", nullptr},
                                   {"Launch_StartPushingAudio", "6f1c2d3e-0000-4000-8000-000000000001"}};
  const auto rt = Stored(db->RealTimeTable());
  const auto ai = Stored(db->AppInsightsTable());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = std::find_if(rt.begin(), rt.end(), [&](const json& e) { return e["EventName"] == c.name; });
    // Stops the test before the iterator is dereferenced when no such event was stored.
    ASSERT_NE(r, rt.end());
    // No door was clicked after the launch, so the player is still in its first world.
    EXPECT_EQ((*r)["EventData"]["worldId"], "start");
    EXPECT_EQ((*r)["EventData"]["topicId"], "info-a");
    EXPECT_EQ((*r)["EventData"]["topicType"], "Info");
    EXPECT_EQ((*r)["EventData"]["data"], c.data);
    auto a = std::find_if(ai.begin(), ai.end(), [&](const json& e) { return e["data"]["baseData"]["name"] == c.name; });
    ASSERT_NE(a, ai.end());
    const auto& props = (*a)["data"]["baseData"]["properties"];
    // A drop always carries its "data" key (null without a target).
    EXPECT_TRUE(props.contains("data"));
    EXPECT_EQ(props["data"], c.data);
  }
}

TEST_F(SinksIntegrationTest, TheReferrerIsTheLaunchsOwnType) {
  online = false;
  Launch(player_test::LoadFixture("playthrough.json"));
  using L = player::ExperienceScript::LaunchTypeEnum;
  // Changes the launch type on the running player and raises the referral by hand, which shows
  // that the type is read at the time of the call.
  for (L type : {L::Code, L::xAPICode, L::Menu}) {
    exp->LaunchType = type;
    exp->Telemetry->Referral();
  }
  Settle();
  std::vector<std::string> referrers;
  for (const auto& e : Stored(db->AppInsightsTable()))
    if (e["data"]["baseData"]["name"] == "Launch_referral") referrers.push_back(e["data"]["baseData"]["properties"]["referrer"]);
  // Four entries for three loop rounds: the first "Menu" was raised by Launch itself, before the
  // loop touched the type.
  EXPECT_EQ(referrers, (std::vector<std::string>{"Menu", "Code", "xAPICode", "Menu"}));
}

TEST_F(SinksIntegrationTest, ABatchAnswerKeepsTheEventsItDidNotAccept) {
  online = false;
  // An empty context is enough for events to be built, so this test needs no player and no scene.
  telemetry::InsightsManager::SetPlayerSource(
      [] { return std::optional<telemetry::InsightsPlayerContext>(telemetry::InsightsPlayerContext{}); });
  for (int i = 0; i < 3; ++i) telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::Success);
  Settle();
  ASSERT_EQ(db->RealTimeTable().GetElementsCount(), 3);
  // Taken before the pass, because accepted rows leave the table and the check below needs to know
  // which row was second.
  const auto ids = db->RealTimeTable().GetElements(3);
  online = true;
  // The service now accepts one event of a batch. Of three rows the first is delivered and
  // removed, and the pass counts as failed because two are still waiting.
  web.telemetry().SetBatchAcceptLimit(1);
  auto pass = db->RealTimeTable().SendRemainingElements();
  EXPECT_TRUE(pass.failed);
  EXPECT_EQ(pass.sent, 1);
  auto left = db->RealTimeTable().GetElements(10);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].Id, ids[1].Id);
  // The batch is (GUID, event) pairs; the next pass sends the two with new GUIDs.
  auto batch = json::parse(web.RequestsTo("/api/telemetry/BatchTrack").at(0).body);
  ASSERT_EQ(batch.size(), 3u);
  const std::string firstGuid = batch[0]["Item1"];
  web.telemetry().SetBatchAcceptLimit(std::nullopt);
  // With the limit lifted the two kept rows go out. One from the first pass and two from this one
  // make the three events counted at the end, so none was lost or doubled.
  EXPECT_EQ(db->RealTimeTable().SendRemainingElements().sent, 2);
  auto again = json::parse(web.RequestsTo("/api/telemetry/BatchTrack").at(1).body);
  EXPECT_NE(again[0]["Item1"], firstGuid);
  EXPECT_EQ(web.telemetry().RealTimeEvents().size(), 3u);
}

TEST_F(SinksIntegrationTest, AStoredRowThatIsNoEventIsSetAsideInsteadOfBlockingEveryBatch) {
  telemetry::InsightsManager::SetPlayerSource(
      [] { return std::optional<telemetry::InsightsPlayerContext>(telemetry::InsightsPlayerContext{}); });
  online = false;
  telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::Success);
  Settle();
  telemetry::RealTimeTelemetryElement odd;
  odd.SerializedEvent = R"({"name":"Launch_Success","properties":{}})";  // JSON, but no real-time event
  // Inserted straight into the table, past the code that builds events, and placed between two
  // good rows. This shows that the rows on both sides of it get through.
  db->RealTimeTable().InsertElement(odd);
  telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::Failure);
  Settle();
  ASSERT_EQ(db->RealTimeTable().GetElementsCount(), 3);
  online = true;
  engine::Log::Capture log;
  auto pass = db->RealTimeTable().SendRemainingElements();
  // Setting a row aside does not make the pass fail. sent counts the two delivered events only,
  // while the third row shows up in SetAsideCount.
  EXPECT_FALSE(pass.failed);
  EXPECT_EQ(pass.sent, 2);
  EXPECT_EQ(db->RealTimeTable().GetElementsCount(), 0);
  EXPECT_EQ(db->RealTimeTable().SetAsideCount(), 1);
  EXPECT_TRUE(log.Contains("refused by their receiver and set aside"));
  std::vector<std::string> names;
  for (const auto& e : web.telemetry().RealTimeEvents()) names.push_back(e["EventName"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Launch_Success", "Launch_Failure"}));
}

TEST_F(SinksIntegrationTest, ARefusedStatementIsSetAsideAndReportedOnce) {
  SignIn("ann", "ann");
  telemetry::InsightsPlayerContext player;
  player.hasDocument = true;
  player.CurrentLaunchId = "l1";
  telemetry::InsightsManager::SetPlayerSource([player] { return std::optional<telemetry::InsightsPlayerContext>(player); });
  // A context whose registration is not a UUID: the record store answers 400.
  user->xApiContext->at("registration") = "reg-1";
  // Offline, so that both statements are stored and later travel as one list, instead of each
  // being sent and refused on its own.
  online = false;
  telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::StartExperience);
  telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::Success);
  Settle();
  ASSERT_EQ(db->LMSReportingTable().GetElementsCount(), 2);
  online = true;
  engine::Log::Capture log;
  auto pass = db->LMSReportingTable().SendRemainingElements();
  // A refusal is a final answer, so the pass succeeds although nothing was delivered. A failed
  // pass would mean rows kept for another try, and here the table is empty.
  EXPECT_FALSE(pass.failed);
  EXPECT_EQ(db->LMSReportingTable().GetElementsCount(), 0);
  EXPECT_EQ(db->LMSReportingTable().SetAsideCount(), 2);
  EXPECT_EQ(db->LMSReportingTable().RefusedRows(), 2);
  // The list of both is refused, then each alone.
  EXPECT_EQ(web.telemetry().Refusals().size(), 3u);
  EXPECT_TRUE(log.Contains("was refused by its receiver and set aside"));
  // Not retried: the next pass sends nothing.
  const size_t requests = web.RequestsTo("/xapi/ann/statements").size();
  db->LMSReportingTable().SendRemainingElements();
  EXPECT_EQ(web.RequestsTo("/xapi/ann/statements").size(), requests);

  // Online, a refused new statement goes aside at once, after its one request.
  telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::Failure);
  Settle();
  EXPECT_EQ(web.RequestsTo("/xapi/ann/statements").size(), requests + 1);
  EXPECT_EQ(db->LMSReportingTable().GetElementsCount(), 0);
  // The two from the stored list and this new one.
  EXPECT_EQ(db->LMSReportingTable().SetAsideCount(), 3);
}

TEST_F(SinksIntegrationTest, AStoredStatementGoesToItsOwnLearnersStoreAfterAnotherSignIn) {
  telemetry::InsightsPlayerContext player;
  player.hasDocument = true;
  player.CurrentLaunchId = "l1";
  telemetry::InsightsManager::SetPlayerSource([player] { return std::optional<telemetry::InsightsPlayerContext>(player); });
  SignIn("ann", "ann");
  online = false;
  telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::StartExperience);
  Settle();
  // Bob signs in on the same device; then the device goes online.
  SignIn("bob", "bob");
  online = true;
  // Sent directly while Ann's row is still in the table. The new statement must use Bob's context
  // and leave hers alone.
  telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::StartExperience);
  Settle();
  ASSERT_EQ(web.telemetry().Statements("bob").size(), 1u);
  EXPECT_EQ(web.telemetry().Statements("bob")[0]["actor"]["mbox"], "mailto:bob@example.org");
  // Bob is signed in during this pass, yet the statement reaches Ann's store: its destination
  // comes from the stored row and not from the current user. Bob's count stays at one because his
  // direct send left no row behind.
  EXPECT_FALSE(db->LMSReportingTable().SendRemainingElements().failed);
  ASSERT_EQ(web.telemetry().Statements("ann").size(), 1u);
  EXPECT_EQ(web.telemetry().Statements("ann")[0]["actor"]["mbox"], "mailto:ann@example.org");
  EXPECT_EQ(web.telemetry().Statements("bob").size(), 1u);
  // Signed out, a stored statement still goes (it is not deleted unsent).
  online = false;
  telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::Success);
  Settle();
  // The sign-out comes after the row is written and before the device is online, so no current
  // context exists for the pass to fall back on.
  user.reset();
  online = true;
  db->LMSReportingTable().SendRemainingElements();
  EXPECT_EQ(web.telemetry().Statements("bob").size(), 2u);
}

TEST_F(SinksIntegrationTest, FailedRequestsKeepEveryRowForTheNextPass) {
  telemetry::InsightsManager::SetPlayerSource(
      [] { return std::optional<telemetry::InsightsPlayerContext>(telemetry::InsightsPlayerContext{}); });
  online = false;
  // Twelve rows are more than one batch of ten, so the later successful pass has to take two
  // steps.
  for (int i = 0; i < 12; ++i) telemetry::InsightsManager::UIEvent(telemetry::InsightsManager::UIEventType::RefreshList);
  Settle();
  online = true;
  // Stays in force for this path until ClearFaults. Unlike a 400, a 503 says nothing against the
  // rows themselves, so they are kept and none is set aside.
  web.SetFault("/v2/track", {.status = 503});
  auto pass = db->AppInsightsTable().SendRemainingElements();
  EXPECT_TRUE(pass.failed);
  EXPECT_EQ(db->AppInsightsTable().GetElementsCount(), 12);
  web.ClearFaults();
  pass = db->AppInsightsTable().SendRemainingElements();
  EXPECT_EQ(pass.sent, 12);
  // Twelve rows go as ten and then two.
  EXPECT_EQ(pass.steps, 2);
  auto batches = web.RequestsTo("/v2/track");
  // The first request is the one answered with 503. That it is a single request shows that the
  // failed pass stopped at its first batch and did not go on to the second.
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(json::parse(batches[1].body).size(), 10u);
  EXPECT_EQ(json::parse(batches[2].body).size(), 2u);
  EXPECT_EQ(web.telemetry().Envelopes().size(), 12u);
}

// Checks the fake itself. The other tests rely on its refusals, so it must accept what the
// production builders make and answer 400 once one detail is spoiled.
TEST_F(SinksIntegrationTest, TheFakeServiceAnswers400ToWhatItCannotTake) {
  auto valid = [this](const std::string& name) {
    auto e = telemetry::InsightsManager::NewEvent(name);
    e.Properties.Set("timeCalled", telemetry::TelemetryTimeNow());
    return e;
  };
  // Writing the built value out and parsing it again gives a plain json object, which the cases
  // below can copy and alter.
  const json envelope = json::parse(telemetry::AppInsights::Envelope(valid("Launch_Success")).dump());
  const json event = json::parse(telemetry::RealTime::BuildEvent(valid("Launch_Success")).dump());
  // Must precede the statement: CurrentxAPIContext is dereferenced without a check, and the
  // context comes from the signed-in user.
  SignIn("ann", "ann");
  const json statement = json::parse(
      telemetry::xApi::StatementOf(*telemetry::xApi::BuildRow(*app::SubsystemWiring::CurrentxAPIContext(),
                                                               valid("Launch_StartExperience"), {}))
          .dump());
  struct Case {
    const char* name;
    std::string path;
    json body;
    int status;
  };
  // Takes the object by value, so the valid original stays whole for the other cases.
  auto without = [](json j, const char* key) {
    j.erase(key);
    return j;
  };
  json badScore = statement;
  // xAPI limits a scaled score to the range from -1 to 1, so 2 is out of bounds while the
  // statement is otherwise complete.
  badScore["result"]["score"]["scaled"] = 2;
  // The refused bodies differ from an accepted one in a single point, so a 400 can be traced to
  // that point. The list with one bad envelope matters most: the good one beside it does not save
  // the request.
  const std::vector<Case> cases = {
      {"envelope", "/v2/track", envelope, 200},
      {"envelopes", "/v2/track", json::array({envelope, envelope}), 200},
      {"envelope without iKey", "/v2/track", without(envelope, "iKey"), 400},
      {"one bad envelope in a list", "/v2/track", json::array({envelope, without(envelope, "tags")}), 400},
      {"real-time event", "/api/telemetry/track", event, 200},
      {"real-time event without context", "/api/telemetry/track", without(event, "EventContext"), 400},
      {"batch entry without GUID", "/api/telemetry/BatchTrack", json::array({{{"Item1", "x"}, {"Item2", event}}}), 400},
      {"statement", "/xapi/ann/statements", statement, 200},
      {"statement without verb", "/xapi/ann/statements", without(statement, "verb"), 400},
      {"statement with a score out of bounds", "/xapi/ann/statements", badScore, 400},
  };
  auto client = identity::HttpClientHelpers::GetHttpClient();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    identity::HeaderList headers;
    // Only record store paths get these headers. Without them the statement cases could be refused
    // for the missing header and not for their body.
    if (c.path.rfind("/xapi/", 0) == 0) headers = {{"Authorization", kAnnAuth}, {"X-Experience-API-Version", "1.0.3"}};
    auto response = identity::HttpClientHelpers::SendJson(client, web.Url(c.path), c.body.dump(), headers, false);
    EXPECT_EQ(response.statusCode, c.status) << response.body;
  }
  // Without the version header a record store takes nothing.
  auto response = identity::HttpClientHelpers::SendJson(client, web.Url("/xapi/ann/statements"), statement.dump(),
                                                        {{"Authorization", kAnnAuth}}, false);
  EXPECT_EQ(response.statusCode, 400);
}

}  // namespace

namespace {
// The least a context needs here for statements to be built: a document and a launch id. Tests
// that look only at the other two tables manage with an empty context.
telemetry::InsightsPlayerContext PlayingLaunch() {
  telemetry::InsightsPlayerContext player;
  player.hasDocument = true;
  player.CurrentLaunchId = "l1";
  return player;
}
}  // namespace

TEST_F(SinksIntegrationTest, AReadableEnvelopeTheEndpointRefusesIsSetAsideAloneAndTheOthersDelivered) {
  telemetry::InsightsManager::SetPlayerSource([] { return std::optional(PlayingLaunch()); });
  online = false;
  for (int i = 0; i < 4; ++i) telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::Success);
  Settle();
  // An envelope as JSON but without its key: the endpoint answers 400 to any list holding it.
  auto bad = json::parse(db->AppInsightsTable().GetElements(1).front().SerializedEvent);
  bad.erase("iKey");
  // The spoiled envelope is placed after four good rows and before four more. All nine fit into
  // one batch of ten, so the first request is certain to contain it and the sender has to separate
  // it from its neighbours.
  telemetry::TelemetryElement odd;
  odd.SerializedEvent = bad.dump();
  db->AppInsightsTable().InsertElement(odd);
  for (int i = 0; i < 4; ++i) telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::Failure);
  Settle();
  ASSERT_EQ(db->AppInsightsTable().GetElementsCount(), 9);
  online = true;
  auto pass = db->AppInsightsTable().SendRemainingElements();
  EXPECT_FALSE(pass.failed);
  EXPECT_EQ(pass.sent, 8);
  EXPECT_EQ(web.telemetry().Envelopes().size(), 8u);
  EXPECT_EQ(db->AppInsightsTable().GetElementsCount(), 0);
  EXPECT_EQ(db->AppInsightsTable().SetAsideCount(), 1);
  // The same holds for the real-time batch.
  online = false;
  telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::Success);
  Settle();
  // This is the oldest of nine real-time rows: the eight earlier events were stored here as well,
  // and the pass above emptied only the Application Insights table.
  auto event = json::parse(db->RealTimeTable().GetElements(1).front().SerializedEvent);
  event.erase("EventContext");
  telemetry::RealTimeTelemetryElement badEvent;
  badEvent.SerializedEvent = event.dump();
  db->RealTimeTable().InsertElement(badEvent);
  telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::Failure);
  Settle();
  online = true;
  // Eleven rows wait here: the eight from the first half, one Success, the spoiled event and one
  // Failure. Ten are delivered and one is set aside.
  EXPECT_FALSE(db->RealTimeTable().SendRemainingElements().failed);
  EXPECT_EQ(web.telemetry().RealTimeEvents().size(), 10u);  // the eight above, then these two
  EXPECT_EQ(db->RealTimeTable().GetElementsCount(), 0);
  EXPECT_EQ(db->RealTimeTable().SetAsideCount(), 1);
}

TEST_F(SinksIntegrationTest, APartialAnswerSetsAsideExactlyTheEnvelopesItNames) {
  telemetry::InsightsManager::SetPlayerSource([] { return std::optional(PlayingLaunch()); });
  // The fake judges envelopes by name here and accepts the rest of the list, unlike the 400 that
  // turns down a list as a whole.
  web.telemetry().RefuseEnvelopesNamed({"Launch_Failure"});
  online = false;
  using D = telemetry::InsightsManager::DataType;
  // The refused kind stands second and fourth, with accepted ones around it. A sender that only
  // counted refusals, or cut the list at the first one, would keep or drop the wrong rows.
  for (D kind : {D::Success, D::Failure, D::RestartClick, D::Failure, D::ChangeWorld})
    telemetry::InsightsManager::LaunchEvent(kind);
  Settle();
  online = true;
  auto pass = db->AppInsightsTable().SendRemainingElements();
  EXPECT_FALSE(pass.failed);
  EXPECT_EQ(web.RequestsTo("/v2/track").size(), 1u);  // the partial answer is final: no retry
  EXPECT_EQ(EnvelopeNames(web.telemetry().Envelopes()),
            (std::vector<std::string>{"Launch_Success", "Launch_RestartClick", "Launch_ChangeWorld"}));
  EXPECT_EQ(db->AppInsightsTable().GetElementsCount(), 0);
  EXPECT_EQ(db->AppInsightsTable().SetAsideCount(), 2);
}

TEST_F(SinksIntegrationTest, ARecordStoreRefusingOneLearnerNeverHoldsUpAnotherOne) {
  telemetry::InsightsManager::SetPlayerSource([] { return std::optional(PlayingLaunch()); });
  online = false;
  SignIn("ann", "ann");
  // Changed before the events are raised, so both of Ann's rows are tied to the credentials that
  // the store will refuse.
  user->xApiContext->at("auth") = "Basic d3Jvbmc6cHc=";  // the store no longer takes these
  telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::StartExperience);
  telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::Success);
  SignIn("bob", "bob");
  telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::StartExperience);
  Settle();
  ASSERT_EQ(db->LMSReportingTable().GetElementsCount(), 3);
  const auto credentials = engine::DataFolder::Path() / "xapi-credentials.json";
  // Three rows but two names: credentials are kept once per learner, in their own file, and not
  // once per statement.
  EXPECT_EQ(engine::SecretStore(credentials).Names().size(), 2u);

  online = true;
  engine::Log::Capture log;
  auto pass = db->LMSReportingTable().SendRemainingElements();
  // The refused credentials do not fail the pass. Ann's two rows are set aside, and Bob's row,
  // stored after them, is still delivered in the same pass.
  EXPECT_FALSE(pass.failed);
  EXPECT_EQ(web.telemetry().Statements("bob").size(), 1u);
  EXPECT_TRUE(web.telemetry().Statements("ann").empty());
  EXPECT_EQ(db->LMSReportingTable().GetElementsCount(), 0);
  EXPECT_EQ(db->LMSReportingTable().SetAsideCount(), 2);
  // One report for the pass, none per statement.
  EXPECT_EQ(log.Count(engine::Log::Level::Error), 1u);
  const size_t requests = web.RequestsTo("/xapi/ann/statements").size();
  db->LMSReportingTable().SendRemainingElements();
  EXPECT_EQ(web.RequestsTo("/xapi/ann/statements").size(), requests);

  // Once no statement needs them (and none is being built), no credentials stay on the device.
  const auto later = std::chrono::system_clock::now() + std::chrono::minutes(1);
  // The time is captured by value, so the clock stands still one minute ahead while the
  // credentials are checked. It is reset right after the call, because this clock is shared with
  // the code that other tests run.
  engine::Clock::Set([later] { return later; });
  db->LMSReportingTable().ForgetUnneededCredentials();
  engine::Clock::Reset();
  EXPECT_TRUE(engine::SecretStore(credentials).Names().empty());
}

TEST_F(SinksIntegrationTest, StatementsLeaveOutWhatHasNoValueAndCarryTheirIdAndTime) {
  telemetry::InsightsManager::SetPlayerSource([] { return std::optional(PlayingLaunch()); });
  SignIn("ann", "ann");
  user->xApiContext->erase("registration");
  // Two ways of having no value: the registration key is gone altogether, while the name is
  // present but null. Both must be left out of the statement, as a null there would be refused.
  user->xApiContext->at("actor")["name"] = nullptr;
  telemetry::InsightsManager::LaunchEvent(telemetry::InsightsManager::DataType::StartExperience);
  Settle();
  ASSERT_TRUE(web.telemetry().Refusals().empty()) << web.telemetry().Refusals().front();
  const auto statements = web.telemetry().Statements("ann");
  ASSERT_EQ(statements.size(), 1u);
  const auto& s = statements[0];
  // Without a registration there is nothing to put into the context object, so the whole object is
  // absent and not sent empty.
  EXPECT_FALSE(s.contains("context"));
  EXPECT_FALSE(s["actor"].contains("name"));
  EXPECT_TRUE(std::regex_match(s["id"].get<std::string>(),
                               std::regex("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")));
  const auto envelopes = web.telemetry().Envelopes();
  // Searched by name because the envelope and the statement travel separately. The two describe
  // one event, so the statement's timestamp has to equal that event's timeCalled and not the time
  // of sending.
  auto start = std::find_if(envelopes.begin(), envelopes.end(),
                            [](const json& e) { return e["data"]["baseData"]["name"] == "Launch_StartExperience"; });
  ASSERT_NE(start, envelopes.end());
  EXPECT_EQ(s["timestamp"], (*start)["data"]["baseData"]["properties"]["timeCalled"]);

  // The same statement sent again (its answer lost at an exit) is stored once.
  auto client = identity::HttpClientHelpers::GetHttpClient();
  // The copy carries the same id and the same content, so the store answers 200 without adding a
  // second one. This is what makes it harmless to repeat a send whose answer never arrived.
  auto again = identity::HttpClientHelpers::SendJson(client, web.Url("/xapi/ann/statements"), json::array({s}).dump(),
                                                     {{"Authorization", kAnnAuth}, {"X-Experience-API-Version", "1.0.3"}},
                                                     false);
  EXPECT_EQ(again.statusCode, 200);
  EXPECT_EQ(web.telemetry().Statements("ann").size(), 1u);
  // What a 1.0.3 store refuses.
  for (const auto& spoil : {std::function<void(json&)>([](json& j) { j["id"] = "not-a-uuid"; }),
                            std::function<void(json&)>([](json& j) { j["result"]["response"] = nullptr; })}) {
    json badOne = s;
    spoil(badOne);
    // Keeps the spoiled id in the first round. In the second round it swaps the id of the stored
    // statement for a fresh UUID, so the 400 comes from the null response and not from a clash
    // with the statement already stored.
    badOne["id"] = badOne["id"] == "not-a-uuid" ? badOne["id"] : json("6f1c2d3e-0000-4000-8000-0000000000aa");
    auto r = identity::HttpClientHelpers::SendJson(client, web.Url("/xapi/ann/statements"), badOne.dump(),
                                                   {{"Authorization", kAnnAuth}, {"X-Experience-API-Version", "1.0.3"}},
                                                   false);
    EXPECT_EQ(r.statusCode, 400) << badOne.dump();
  }
}
